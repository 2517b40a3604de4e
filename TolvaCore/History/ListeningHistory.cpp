/*
 * Keeps the list of play events in memory and on disk and passes each new one on. An ended session
 * comes from the tracker through sessionEnded to record, which appends it under the mutex, asks
 * for a save, hands it to the library if there is one, and queues the announcement for the main
 * thread. The storage manager gets the bytes to write from encode, which works on a copy of the
 * list. Queries also return copies, so callers never hold the lock.
 */
#include "TolvaCore/History/ListeningHistory.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/History/ListeningFiles.h"
#include "TolvaCore/Playback/Tracking/TrackerEvents.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/Locked.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace Tolva {

ListeningHistory::ListeningHistory(QString storageName, QTimeZone zone)
    : storageName_(std::move(storageName))
    , zone_(std::move(zone))
{
    // Runs before the storage manager exists and before anyone else can hold the object, which is
    // why load() fills events_ without the mutex.
    load();
    storage_ = std::make_unique<VeskKitCore::StorageManager>(*this);
}

ListeningHistory::~ListeningHistory()
{
    // The announcer is the context of the tracker's connection, so its end cuts that off first and
    // no session can reach record() once storage_ is gone. The storage manager follows while
    // encode(), the list and the mutex still exist for its last writes.
    announcer_.reset();
    storage_.reset();
}

void ListeningHistory::followSessions(const TrackerEvents& tracker, std::weak_ptr<Library> library)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Set before connecting, so that the first session already finds the library.
    VeskKitCore::locked(mutex_, [&] { library_ = std::move(library); });
    // Each call adds a connection, so following the same tracker twice would record every session
    // twice.
    QObject::connect(&tracker, &TrackerEvents::sessionEnded, announcer_.get(),
                     [this](const SongPtr& song, double listened, bool completed) { sessionEnded(song, listened, completed); });
}

void ListeningHistory::load()
{
    try {
        const auto loaded = VeskKitCore::StorageManager::load(storageName_, [this](const QByteArray& bytes) {
            auto decoded = ListeningFiles::decodeHistory(bytes);
            // Replaced only after a complete decode; an unreadable file leaves the list empty.
            if (decoded)
                events_ = std::move(*decoded);
            return decoded.has_value();
        });
        if (loaded.status == VeskKitCore::StorageManager::LoadResult::Status::movedAside)
            Notices::post(Notice::Kind::readFailed, "Notices.HistoryUnreadable",
                          VeskKitCore::StorageManager::filePath(storageName_) + QStringLiteral("\n") + loaded.movedAsidePath);
    } catch (const VeskKitCore::StorageError& error) {
        qCWarning(Log::history).noquote() << "The unreadable" << storageName_ << "could not be moved aside and is never written over:"
                                          << error.what();
        // Nothing clears this again while the object lives: events are still recorded in memory,
        // but encode() throws and the file stays as it is.
        mustNotWrite_.store(true);
        Notices::post(Notice::Kind::writeFailed, "Notices.HistoryNotKept",
                      VeskKitCore::StorageManager::filePath(storageName_) + QStringLiteral(": ") + error.message());
    }
}

void ListeningHistory::sessionEnded(const SongPtr& song, double listened, bool completed)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // NaN fails the comparison too.
    if (!song || !(listened >= minimumDuration))
        return;
    // The time is that of the session's end, so a session running past midnight counts wholly for
    // the later day.
    record({song->identifier(), VeskKitCore::Clock::current().now(), listened, completed});
}

bool ListeningHistory::record(const PlayEvent& event)
{
    // One infinite or negative time would poison every later save and every total.
    if (!std::isfinite(event.listenDuration) || event.listenDuration < 0 || !event.timestamp.isValid())
        return false;
    // The weak pointer is resolved under the lock that guards it; the shared pointer then keeps
    // the library alive for the call below, which runs without the lock.
    const std::shared_ptr<Library> library = VeskKitCore::locked(mutex_, [this, event] {
        events_.push_back(event);
        // Usually drops one event, the 1001st pushing out the first. A loaded list is not trimmed
        // until here: 1200 loaded events and a new one lose 201 at once.
        if (events_.size() > maxEvents)
            events_.erase(events_.begin(), events_.end() - static_cast<std::ptrdiff_t>(maxEvents));
        return library_.lock();
    });
    storage_->setNeedsSave();

    // The day is the local one: 2024-05-01T23:30:00Z in a zone two hours ahead is 01:30 on 2 May,
    // so the day handed over begins at 2024-05-01T22:00:00Z.
    if (library && !library->isAwaitingRestoreRestart())
        library->recordListening(event, event.timestamp.toTimeZone(zone_).date().startOfDay(zone_));
    // Told on the next main turn, whichever thread stored it; dropped when the history went meanwhile.
    VeskKitCore::onMainQueue([announcer = QPointer<HistoryEvents>(announcer_.get()), event] {
        if (announcer)
            emit announcer->eventRecorded(event);
    });
    return true;
}

std::vector<PlayEvent> ListeningHistory::events(const QDateTime& since) const
{
    return VeskKitCore::locked(mutex_, [&] {
        std::vector<PlayEvent> found;
        for (const PlayEvent& event : events_) {
            if (event.timestamp >= since)
                found.push_back(event);
        }
        return found;
    });
}

std::vector<PlayEvent> ListeningHistory::events(const QString& songIdentifier) const
{
    return VeskKitCore::locked(mutex_, [&] {
        std::vector<PlayEvent> found;
        for (const PlayEvent& event : events_) {
            if (event.songIdentifier == songIdentifier)
                found.push_back(event);
        }
        return found;
    });
}

std::vector<PlayEvent> ListeningHistory::recentEvents(std::size_t limit) const
{
    return VeskKitCore::locked(mutex_, [&] {
        // A limit above the size gives the whole list. Newest means last recorded: of five events,
        // a limit of 3 gives the fifth, fourth and third, whatever their timestamps.
        const std::size_t count = std::min(limit, events_.size());
        return std::vector<PlayEvent>(events_.rbegin(), events_.rbegin() + static_cast<std::ptrdiff_t>(count));
    });
}

std::size_t ListeningHistory::eventCount() const
{
    return VeskKitCore::locked(mutex_, [&] { return events_.size(); });
}

std::vector<PlayEvent> ListeningHistory::allEvents() const
{
    return VeskKitCore::locked(mutex_, [&] { return events_; });
}

void ListeningHistory::clear()
{
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // Asked for after the lock is released, because encode() takes the same non-recursive mutex.
    // The library's stored events are not touched by clearing.
    storage_->setNeedsSave();
}

void ListeningHistory::saveNow()
{
    storage_->saveDataIfNeeded();
}

std::optional<qint64> ListeningHistory::storageInfo() const
{
    const QFileInfo file(storage_->filePath());
    // The size on disk, which does not include changes still waiting to be saved; none while there
    // is no file.
    return file.isFile() ? std::optional<qint64>(file.size()) : std::nullopt;
}

QByteArray ListeningHistory::encode() const
{
    if (mustNotWrite_.load())
        throw VeskKitCore::StorageError(VeskKitCore::StorageErrorCode::readFailed,
                                        QStringLiteral("The unreadable listening history could not be moved aside"));
    // Only the copy is made under the lock, so building the JSON does not hold up recording.
    const std::vector<PlayEvent> events = allEvents();
    return ListeningFiles::encodeHistory(events, VeskKitCore::Clock::current().now());
}

} // namespace Tolva
