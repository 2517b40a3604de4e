#include "TolvaCore/Scrobbling/ScrobbleQueue.h"

#include "TolvaCore/Foundation/Notices.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace Tolva::Scrobbling {

struct ScrobbleQueue::Shared {
    ScrobbleQueue* owner; // cleared on the main thread when the queue goes
};

namespace {

// One play as the file holds it, made once when the play is kept or read: a rewrite of a full queue
// then only joins bytes, rather than building and printing a document of every play again.
QByteArray encodedPlay(const Scrobble& one)
{
    QJsonObject object{{QStringLiteral("track"), one.songTitle},
                       {QStringLiteral("artist"), one.artistName},
                       {QStringLiteral("timestamp"), QString::number(one.timestamp)}};
    if (one.albumTitle)
        object.insert(QStringLiteral("album"), *one.albumTitle);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray joined(const std::vector<QByteArray>& plays)
{
    qsizetype size = 2;
    for (const QByteArray& play : plays)
        size += play.size() + 1;
    QByteArray bytes;
    bytes.reserve(size);
    bytes += '[';
    for (std::size_t index = 0; index < plays.size(); ++index) {
        if (index > 0)
            bytes += ',';
        bytes += plays[index];
    }
    bytes += ']';
    return bytes;
}

// None when the bytes are not a list of plays; a malformed entry is skipped, not the whole list.
std::optional<std::vector<Scrobble>> decoded(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<Scrobble> scrobbles;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        bool numeric = false;
        const qint64 timestamp = object.value(QLatin1String("timestamp")).toString().toLongLong(&numeric);
        const QString track = object.value(QLatin1String("track")).toString();
        const QString artist = object.value(QLatin1String("artist")).toString();
        if (!numeric || track.isEmpty() || artist.isEmpty()) {
            qCWarning(Log::scrobbling) << "Skipped a damaged play in the scrobble file";
            continue;
        }
        Scrobble scrobble{track, artist, std::nullopt, timestamp};
        if (const QJsonValue album = object.value(QLatin1String("album")); album.isString())
            scrobble.albumTitle = album.toString();
        scrobbles.push_back(std::move(scrobble));
    }
    return scrobbles;
}

} // namespace

ScrobbleQueue::ScrobbleQueue(QString filePath) : filePath_(std::move(filePath)), shared_(std::make_shared<Shared>(Shared{this})) {}

ScrobbleQueue::~ScrobbleQueue()
{
    shared_->owner = nullptr;
    writer_.drain();
    // At quit: a change the writer had no turn for yet is written now.
    if (loaded_ && keepsFile_ && revision_ > writtenRevision_) {
        try {
            VeskKitCore::AtomicFile::write(filePath_, joined(encodedPlays()));
        } catch (const VeskKitCore::StorageError& error) {
            qCWarning(Log::scrobbling) << "The scrobble file could not be written at quit:" << error.what();
        }
    }
}

void ScrobbleQueue::load(std::function<void()> ready)
{
    TOLVA_ASSERT_MAIN_THREAD();
    writer_.async([path = filePath_, shared = shared_, ready = std::move(ready)]() mutable {
        std::vector<Scrobble> scrobbles;
        std::vector<QByteArray> encoded;
        bool keepsFile = true;
        try {
            const VeskKitCore::AtomicFile::LoadResult loaded = VeskKitCore::AtomicFile::load(
                path,
                [&scrobbles](const QByteArray& bytes) {
                    auto read = decoded(bytes);
                    if (read)
                        scrobbles = std::move(*read);
                    return read.has_value();
                },
                VeskKitCore::AtomicFile::WhenUnreadable::moveAside);
            if (loaded.status == VeskKitCore::AtomicFile::LoadResult::Status::movedAside) {
                const QString reason = loaded.readFailure ? loaded.readFailure->message() : QStringLiteral("not a list of plays");
                qCWarning(Log::scrobbling).noquote() << "The scrobble file could not be read:" << reason << "- moved aside as" << loaded.movedAsidePath;
                // The plays it held are not sent: the user is told.
                Notices::post(Notice::Kind::readFailed, "Notices.ScrobblesUnreadable",
                              path + QStringLiteral(": ") + reason + QStringLiteral("\n") + loaded.movedAsidePath);
            }
        } catch (const VeskKitCore::StorageError& error) {
            // The only copy of plays not yet sent: never written over, so new plays stay in memory.
            qCWarning(Log::scrobbling) << "The unreadable scrobble file could not be moved aside and is never written over:" << error.what();
            keepsFile = false;
            Notices::post(Notice::Kind::writeFailed, "Notices.ScrobblesNotKept", path + QStringLiteral(": ") + error.message());
        }
        for (const Scrobble& scrobble : scrobbles)
            encoded.push_back(encodedPlay(scrobble));
        VeskKitCore::onMainQueue([shared, scrobbles = std::move(scrobbles), encoded = std::move(encoded), keepsFile, ready = std::move(ready)] {
            ScrobbleQueue* self = shared->owner;
            if (!self)
                return;
            self->keepsFile_ = keepsFile;
            // Plays added before the file was read stay after the ones it held.
            std::vector<Kept> older;
            for (std::size_t index = 0; index < scrobbles.size(); ++index)
                older.push_back({{self->nextId_++, scrobbles[index]}, encoded[index]});
            for (Kept& kept : self->entries_)
                kept.entry.id = self->nextId_++;
            self->entries_.insert(self->entries_.begin(), older.begin(), older.end());
            self->storedThrough_ = older.empty() ? self->storedThrough_ : older.back().entry.id;
            self->loaded_ = true;
            if (self->entries_.size() > older.size())
                self->write();
            if (ready)
                ready();
        });
    });
}

bool ScrobbleQueue::isLoaded() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return loaded_;
}

void ScrobbleQueue::append(const Scrobble& scrobble, std::function<void(bool stored)> stored)
{
    TOLVA_ASSERT_MAIN_THREAD();
    entries_.push_back({{nextId_++, scrobble}, encodedPlay(scrobble)});
    if (entries_.size() > capacity) {
        const std::size_t dropped = entries_.size() - capacity;
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(dropped));
        qCWarning(Log::scrobbling) << "The scrobble queue is full; dropped the" << dropped << "oldest plays";
    }
    if (!loaded_) {
        // Written with the file's own plays once they are read.
        if (stored)
            waitingForWrite_.emplace_back(revision_ + 1, std::move(stored));
        return;
    }
    if (stored)
        waitingForWrite_.emplace_back(revision_ + 1, std::move(stored));
    write();
}

std::vector<ScrobbleQueue::Entry> ScrobbleQueue::storedBatch(std::size_t count) const
{
    TOLVA_ASSERT_MAIN_THREAD();
    std::vector<Entry> batch;
    for (const Kept& kept : entries_) {
        if (batch.size() == count || kept.entry.id > storedThrough_)
            break;
        batch.push_back(kept.entry);
    }
    return batch;
}

void ScrobbleQueue::remove(const std::vector<std::uint64_t>& ids)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto before = entries_.size();
    std::erase_if(entries_, [&ids](const Kept& kept) { return std::find(ids.begin(), ids.end(), kept.entry.id) != ids.end(); });
    if (entries_.size() != before)
        write();
}

std::size_t ScrobbleQueue::size() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return entries_.size();
}

std::vector<Scrobble> ScrobbleQueue::scrobbles() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    std::vector<Scrobble> list;
    list.reserve(entries_.size());
    for (const Kept& kept : entries_)
        list.push_back(kept.entry.scrobble);
    return list;
}

std::vector<QByteArray> ScrobbleQueue::encodedPlays() const
{
    std::vector<QByteArray> list;
    list.reserve(entries_.size());
    for (const Kept& kept : entries_)
        list.push_back(kept.json);
    return list;
}

void ScrobbleQueue::flush()
{
    TOLVA_ASSERT_MAIN_THREAD();
    writer_.drain();
    // A change made while that write ran waits for its end to reach the main queue; it is written now,
    // or a caller told "written" would find the file a change behind.
    if (!loaded_ || !keepsFile_ || revision_ <= requestedRevision_)
        return;
    scheduleWrite();
    writer_.drain();
}

void ScrobbleQueue::write()
{
    ++revision_;
    if (!keepsFile_)
        keepInMemoryOnly();
    else if (!writing_)
        scheduleWrite();
}

// The plays may be sent at once, as from a file; whoever waits for a write hears on the next main turn,
// as from the writer, that it was not kept.
void ScrobbleQueue::keepInMemoryOnly()
{
    storedThrough_ = nextId_ - 1;
    VeskKitCore::onMainQueue([shared = shared_, waiting = std::exchange(waitingForWrite_, {})] {
        if (!shared->owner)
            return;
        for (const auto& one : waiting)
            one.second(false);
    });
}

// One write at a time, of the list as it is when the write starts: a burst of changes costs one or two
// writes, not one each.
void ScrobbleQueue::scheduleWrite()
{
    writing_ = true;
    const std::uint64_t revision = revision_;
    requestedRevision_ = revision;
    const std::uint64_t newest = entries_.empty() ? nextId_ - 1 : entries_.back().entry.id;
    writer_.async([path = filePath_, shared = shared_, snapshot = encodedPlays(), revision, newest] {
        std::optional<QString> failure;
        try {
            VeskKitCore::AtomicFile::write(path, joined(snapshot));
        } catch (const VeskKitCore::StorageError& error) {
            failure = error.message();
            qCWarning(Log::scrobbling) << "The scrobble file could not be written:" << error.what();
        }
        VeskKitCore::onMainQueue([shared, failure = std::move(failure), revision, newest] {
            if (ScrobbleQueue* self = shared->owner)
                self->writeEnded(failure, revision, newest);
        });
    });
}

void ScrobbleQueue::writeEnded(const std::optional<QString>& failure, std::uint64_t revision, std::uint64_t newest)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const bool ok = !failure;
    // A flush may have handed the writer a later list meanwhile: that write's end is the one awaited.
    writing_ = requestedRevision_ > revision;
    if (ok) {
        storedThrough_ = std::max(storedThrough_, newest);
        writtenRevision_ = std::max(writtenRevision_, revision);
        failureTold_ = false;
    } else if (!std::exchange(failureTold_, true)) {
        // Every change writes again: a run of failures is told once, until a write takes.
        Notices::post(Notice::Kind::writeFailed, "Notices.ScrobblesNotSaved", filePath_ + QStringLiteral(": ") + *failure);
    }
    std::vector<std::function<void(bool)>> answered;
    std::erase_if(waitingForWrite_, [&](auto& waiting) {
        if (waiting.first > revision)
            return false;
        answered.push_back(std::move(waiting.second));
        return true;
    });
    if (!writing_ && revision_ > revision)
        scheduleWrite();
    for (auto& callback : answered)
        callback(ok);
}

} // namespace Tolva::Scrobbling
