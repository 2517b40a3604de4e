#pragma once

#include "TolvaCore/History/HistoryEvents.h"
#include "TolvaKernel/LibraryDatabase/PlayEvent.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include "VeskKitCore/Storage/StorageManager.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tolva {

class Library;
class TrackerEvents;

// The record of what the user listened to: one play event per ended listening session of at least
// three seconds, the newest 1000 kept, stored in "Tolva Listening History", and announced through its
// events. The library stores each event together with the seconds it adds to
// `listening_stats` and `listening_stats_daily` in one write (the listening statistics write none),
// under the local day of `zone`.
//
// Where state lives: `events_` under `mutex_`, any thread, held only while the list is read or
// changed; saving goes through the storage manager, which writes a little after each change and at quit.
class ListeningHistory final : public VeskKitCore::Storable {
public:
    static constexpr std::size_t maxEvents = 1000;
    static constexpr double minimumDuration = 3.0;

    // Loads the file now; an unreadable one is moved aside.
    explicit ListeningHistory(QString storageName = QStringLiteral("Tolva Listening History"),
                              QTimeZone zone = QTimeZone::systemTimeZone());
    ~ListeningHistory() override;

    // Records the tracker's ended sessions from then on, each also stored in the library's play events
    // and listening totals; the program's launch hands both. Main thread.
    void followSessions(const TrackerEvents& tracker, std::weak_ptr<Library> library);
    // Main thread. A session shorter than the minimum, or without a song, is not recorded.
    void sessionEnded(const SongPtr& song, double listened, bool completed);
    // False (nothing stored) for a duration that is not finite or below zero, or an invalid timestamp.
    bool record(const PlayEvent& event);

    std::vector<PlayEvent> events(const QDateTime& since) const; // at or after, oldest first
    std::vector<PlayEvent> events(const QString& songIdentifier) const;
    std::vector<PlayEvent> recentEvents(std::size_t limit) const; // newest first
    std::size_t eventCount() const;
    std::vector<PlayEvent> allEvents() const;

    void clear();
    // Writes a pending change now (in the background).
    void saveNow();
    std::optional<qint64> storageInfo() const;
    VeskKitCore::StorageManager& storage() { return *storage_; }
    // Each event stored is told here, on the main thread, after the store.
    const HistoryEvents& events() const { return *announcer_; }

    QString storageName() const override { return storageName_; }
    QByteArray encode() const override;

private:
    void load();

    const QString storageName_;
    const QTimeZone zone_;
    mutable std::mutex mutex_;
    std::vector<PlayEvent> events_; // mutex_
    std::weak_ptr<Library> library_; // mutex_; where an event's seconds are also stored
    // The file could be neither read nor moved aside: never write over it.
    std::atomic<bool> mustNotWrite_{false};
    // Main thread; the tracker's sessions reach the history through it too, so they end with it.
    std::unique_ptr<HistoryEvents> announcer_ = std::make_unique<HistoryEvents>();
    std::unique_ptr<VeskKitCore::StorageManager> storage_; // last: goes first, waiting for its writes
};

} // namespace Tolva
