#pragma once

#include "TolvaCore/Nearby/Files/FilePorts.h"
#include "TolvaCore/Nearby/Files/StagingWriter.h"
#include "TolvaCore/Nearby/Messages/ResourceFrames.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Tolva::Multipeer {

// Files that devices send over their sessions, written into the staging folder as their chunks come:
// each under a partial name, then put in place under its sent name reduced to one safe component and
// made unique, so nothing in staging is replaced. Only the devices this side expects files from may
// send; anything else is dropped unread. A file is kept only when its sender said it was whole and
// exactly its announced size arrived. The bytes are written by a writer of the inbox's own, so the
// thread reading sessions never waits on the disk; a write that fails (a full disk) fails its file at
// the next chunk and removes what was written. The inbox's thread only (the owner's); the writer's
// outcomes come back to it through `post`, and events are told there, a file's end once it is on disk.
class ResourceInbox {
public:
    // A sender may have this many files open at once; more are refused.
    static constexpr int openFilesPerSender = 16;
    // Progress is told after this many bytes, and at the end.
    static constexpr quint64 progressStep = 4 * 1024 * 1024;

    struct Events {
        std::function<void(const Peer&, const QString& name, quint64 size)> started;
        std::function<void(const Peer&, const QString& name, quint64 received, quint64 size)> progressed;
        // The file in staging, or none when it did not arrive whole.
        std::function<void(const Peer&, const QString& name, const std::optional<QString>& path)> finished;
    };

    // Runs work on the inbox's thread later, in order.
    using Post = std::function<void(std::function<void()>)>;

    // Files announced larger than `maximumFileSize` are refused unread.
    ResourceInbox(std::function<std::optional<QString>()> stagingFolder, Events events, Post post,
                  quint64 maximumFileSize = maximumReceivedFileSize);
    ~ResourceInbox();

    void setSenders(QSet<QString> fingerprints);
    // A resource message as it came off the session; its chunk's bytes are written from it, uncopied.
    void receive(const Peer& peer, const QByteArray& message);
    // The device's session ended: what it was sending is removed and reported as not arrived.
    void peerGone(const Peer& peer);
    // The connection that carried these of the device's files ended before they did: they are removed
    // and reported as not arrived.
    void cutOff(const Peer& peer, const std::vector<quint64>& ids);

private:
    struct Incoming;
    using Key = std::pair<QString, quint64>; // fingerprint, the sender's number

    void start(const Peer& peer, const ResourceStart& start);
    void chunk(const Peer& peer, const ResourceChunk& chunk, const QByteArray& message);
    void end(const Peer& peer, const ResourceEnd& end);
    void fail(const Peer& peer, std::map<Key, Incoming>::iterator found);
    // Runs `work` on the inbox's thread while the inbox lives.
    void later(std::function<void()> work);

    std::function<std::optional<QString>()> stagingFolder_;
    Events events_;
    Post post_;
    quint64 maximumFileSize_;
    QSet<QString> senders_;
    std::map<Key, Incoming> incoming_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true); // what `later` checks
    StagingWriter writer_; // last: drained first as the inbox goes
};

} // namespace Tolva::Multipeer
