#pragma once

#include "TolvaKernel/LibraryDatabase/PlayEvent.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"
#include "VeskKitCore/Storage/StorageManager.h"

#include <QDateTime>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// The record of what the user listened to: one play event per ended listening session of at least
// three seconds, the newest 1000 kept, stored in "Tolva Listening History", mirrored into `play_events`
// and announced with "ListeningHistory.eventRecorded".
//
// Where state lives: `events_` on the concurrent access queue (queries are plain synchronous blocks,
// changes barrier blocks); saving goes through the storage manager, which writes a little after each
// change and at quit. Queries must not be called from a block on the access queue.
class ListeningHistory final : public VeskKitCore::Storable {
public:
    static constexpr std::size_t maxEvents = 1000;
    static constexpr double minimumDuration = 3.0;

    // Created on first use, on the main thread; lives for the process and observes the play tracker.
    static ListeningHistory& shared();

    // Loads the file now; an unreadable one is moved aside. Observes "PlayTracker.sessionEnded" when asked.
    explicit ListeningHistory(bool observeSessions, QString storageName = QStringLiteral("Tolva Listening History"));
    ~ListeningHistory() override;

    void handleSessionEnded(const VeskKitCore::Notification& notification);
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

    QString storageName() const override { return storageName_; }
    QByteArray encode() const override;

private:
    void load();

    const QString storageName_;
    std::vector<PlayEvent> events_;
    // After what its blocks touch, so it is drained before they go.
    mutable VeskKitCore::ConcurrentQueue accessQueue_;
    // The file could be neither read nor moved aside: never write over it.
    std::atomic<bool> mustNotWrite_{false};
    VeskKitCore::NotificationObservation observation_;
    std::unique_ptr<VeskKitCore::StorageManager> storage_; // last: goes first, waiting for its writes
};

} // namespace Tolva
