/*
 * Assembles files that arrive in pieces, each tracked under its sender's fingerprint and the
 * number the sender gave it. receive decodes a frame and routes it to start, chunk or end; an
 * entry leaves the map through end or fail, and later frames with its number then find nothing and
 * are ignored. Disk work goes to the writer, whose outcomes return to the inbox's thread through
 * later. No device is accepted until setSenders has named it.
 */
#include "TolvaCore/Nearby/Transport/ResourceInbox.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <algorithm>

namespace Tolva::Multipeer {

struct ResourceInbox::Incoming {
    QString name;
    quint64 size = 0;
    quint64 received = 0;
    // The value of received when progress was last told; the next report is measured from here.
    quint64 toldAt = 0;
    std::shared_ptr<StagingWriter::File> file; // none without a staging folder
};

ResourceInbox::ResourceInbox(std::function<std::optional<QString>()> stagingFolder, Events events, Post post,
                             quint64 maximumFileSize)
    : stagingFolder_(std::move(stagingFolder)), events_(std::move(events)), post_(std::move(post)),
      maximumFileSize_(maximumFileSize)
{
}

ResourceInbox::~ResourceInbox() = default;

void ResourceInbox::setSenders(QSet<QString> fingerprints)
{
    // This governs new files only: chunk and end do not look at the list, so a file already open
    // runs on.
    senders_ = std::move(fingerprints);
}

void ResourceInbox::receive(const Peer& peer, const QByteArray& message)
{
    const std::optional<ResourceFrame> frame = decodeResourceFrame(message);
    if (!frame)
        return;
    if (const auto* begun = std::get_if<ResourceStart>(&*frame))
        start(peer, *begun);
    else if (const auto* bytes = std::get_if<ResourceChunk>(&*frame))
        chunk(peer, *bytes, message);
    else
        end(peer, std::get<ResourceEnd>(*frame));
}

void ResourceInbox::start(const Peer& peer, const ResourceStart& start)
{
    if (!senders_.contains(peer.fingerprint))
        return;
    // With 15 files open one more is accepted, with 16 it is refused. A number still in use is
    // refused too, so a repeated start cannot disturb the file being written.
    const auto open = std::ranges::count_if(incoming_, [&](const auto& entry) { return entry.first.first == peer.fingerprint; });
    const Key key{peer.fingerprint, start.id};
    if (open >= openFilesPerSender || incoming_.contains(key) || start.size > maximumFileSize_)
        return;
    // Without a staging folder the file is still entered and announced as started, but its bytes
    // are only counted, and its end reports it as not arrived.
    const std::optional<QString> staging = stagingFolder_ ? stagingFolder_() : std::nullopt;
    incoming_.emplace(key, Incoming{start.name, start.size, 0, 0, staging ? writer_.begin(*staging, start.name) : nullptr});
    if (events_.started)
        events_.started(peer, start.name, start.size);
}

void ResourceInbox::chunk(const Peer& peer, const ResourceChunk& chunk, const QByteArray& message)
{
    const auto found = incoming_.find({peer.fingerprint, chunk.id});
    if (found == incoming_.end())
        return;
    Incoming& file = found->second;
    file.received += static_cast<quint64>(chunk.bytes.size());
    // The size is checked before the write, so surplus bytes never reach the writer: with 10
    // announced and 8 received, a chunk of 4 makes 12 and fails the file.
    if (file.received > file.size || (file.file && !writer_.write(file.file, message, chunk.bytes)))
        return fail(peer, found);
    // Steps count from the last report, not from fixed marks: chunks of 3 MiB are reported at 6
    // and 12 MiB.
    if (file.received - file.toldAt >= progressStep && events_.progressed) {
        file.toldAt = file.received;
        events_.progressed(peer, file.name, file.received, file.size);
    }
}

void ResourceInbox::end(const Peer& peer, const ResourceEnd& end)
{
    const auto found = incoming_.find({peer.fingerprint, end.id});
    if (found == incoming_.end())
        return;
    Incoming& file = found->second;
    // An empty file needs no chunk, since 0 received equals the 0 announced.
    if (!end.complete || file.received != file.size || !file.file)
        return fail(peer, found);
    // Copied out first, because `file` refers into the entry that is erased below.
    const std::shared_ptr<StagingWriter::File> written = file.file;
    const QString name = file.name;
    const quint64 size = file.size;
    incoming_.erase(found);
    writer_.end(written, [this, peer, name, size](const std::optional<QString>& path) {
        later([this, peer, name, size, path] {
            if (!path)
                qCWarning(Log::sync).noquote() << "A file from a nearby device could not be stored:" << name;
            // A file that could not be stored skips this last progress, but finished is still
            // told, with no path.
            if (path && events_.progressed)
                events_.progressed(peer, name, size, size);
            if (events_.finished)
                events_.finished(peer, name, path);
        });
    });
}

void ResourceInbox::fail(const Peer& peer, std::map<Key, Incoming>::iterator found)
{
    const QString name = found->second.name;
    const std::shared_ptr<StagingWriter::File> written = std::move(found->second.file);
    qCInfo(Log::sync).noquote() << "A file from a nearby device did not arrive whole:" << name;
    incoming_.erase(found);
    const auto tell = [this, peer, name] {
        if (events_.finished)
            events_.finished(peer, name, std::nullopt);
    };
    if (!written)
        return tell();
    // Told once its partial file is gone.
    writer_.abandon(written, [this, tell] { later(tell); });
}

void ResourceInbox::later(std::function<void()> work)
{
    // The queued work holds a bare `this`, so it runs only while alive_ exists; work still waiting
    // when the inbox is destroyed does nothing.
    post_([alive = std::weak_ptr<const bool>(alive_), work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

void ResourceInbox::cutOff(const Peer& peer, const std::vector<quint64>& ids)
{
    for (const quint64 id : ids) {
        if (const auto found = incoming_.find({peer.fingerprint, id}); found != incoming_.end())
            fail(peer, found);
    }
}

void ResourceInbox::peerGone(const Peer& peer)
{
    for (auto it = incoming_.begin(); it != incoming_.end();) {
        // fail erases the entry, which makes its iterator invalid, so the next one is taken
        // beforehand.
        auto next = std::next(it);
        if (it->first.first == peer.fingerprint)
            fail(peer, it);
        it = next;
    }
}

} // namespace Tolva::Multipeer
