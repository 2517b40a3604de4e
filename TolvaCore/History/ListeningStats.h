#pragma once

#include "TolvaCore/History/ListeningTotals.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"
#include "VeskKitCore/Storage/StorageManager.h"

#include <QTimeZone>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

// Adds up listening time per song, per calendar day and in all, from "ListeningHistory.eventRecorded";
// stored in "Listening Stats", mirrored into `listening_stats` and `listening_stats_daily`, announced
// with "ListeningStats.didUpdate". Day boundaries are those of the time zone taken at creation.
//
// Where state lives: the totals on the concurrent access queue (queries plain synchronous blocks,
// changes barrier blocks, so the three totals change together); saving goes through the storage
// manager. Queries must not be called from a block on the access queue.
class ListeningStats final : public VeskKitCore::Storable {
public:
    static ListeningStats& shared();

    explicit ListeningStats(bool observeEvents, QTimeZone zone = QTimeZone::systemTimeZone(),
                            QString storageName = QStringLiteral("Listening Stats"));
    ~ListeningStats() override;

    void handleEventRecorded(const VeskKitCore::Notification& notification);
    // False (nothing added) for a duration that is not finite or below zero, or an invalid timestamp.
    bool recordListening(const QString& songID, const QDateTime& timestamp, double duration);

    // Minutes.
    double todayListenTime() const;
    double listenMinutes(const QDateTime& on) const;
    double listenMinutes(const QDateTime& from, const QDateTime& to) const;
    double allTimeListenMinutes() const;
    // Seconds.
    double listenTime(const QString& songID) const;
    std::vector<std::pair<QString, double>> topSongs(std::size_t limit) const;
    std::vector<DailyListeningTotal> recentDailyTotals(std::size_t limit) const;
    std::vector<DailyListeningTotal> allDailyTotals() const;
    std::size_t trackedSongCount() const;
    std::size_t trackedDayCount() const;
    ListeningTotals totals() const;

    void clear();
    void saveNow();
    std::optional<qint64> storageInfo() const;
    VeskKitCore::StorageManager& storage() { return *storage_; }
    // The instant the local day of the date begins.
    QDateTime startOfDay(const QDateTime& date) const;
    const QTimeZone& timeZone() const { return zone_; }

    QString storageName() const override { return storageName_; }
    QByteArray encode() const override;

private:
    void load();
    QDate localDay(const QDateTime& date) const;

    const QString storageName_;
    const QTimeZone zone_;
    ListeningTotals totals_;
    // After what its blocks touch, so it is drained before they go.
    mutable VeskKitCore::ConcurrentQueue accessQueue_;
    std::atomic<bool> mustNotWrite_{false};
    VeskKitCore::NotificationObservation observation_;
    std::unique_ptr<VeskKitCore::StorageManager> storage_; // last
};

} // namespace Tolva
