#pragma once

#include "TolvaCore/History/ListeningTotals.h"

#include "VeskKitCore/Storage/StorageManager.h"

#include <QObject>
#include <QTimeZone>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

class HistoryEvents;

// Adds up listening time per song, per calendar day and in all, from the history's recorded events;
// stored in "Listening Stats". The library's copies of the
// totals are written by the listening history together with each event, never from here. Day boundaries are those of the time zone taken at creation.
//
// Where state lives: the totals under `mutex_`, any thread (the three totals change together under
// one hold); saving goes through the storage manager.
class ListeningStats final : public VeskKitCore::Storable {
public:
    explicit ListeningStats(QTimeZone zone = QTimeZone::systemTimeZone(),
                            QString storageName = QStringLiteral("Listening Stats"));
    ~ListeningStats() override;

    // Adds each event the history records from then on (main thread).
    void followHistory(const HistoryEvents& history);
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
    mutable std::mutex mutex_;
    ListeningTotals totals_; // mutex_
    std::atomic<bool> mustNotWrite_{false};
    // The history's events reach the totals through this; its end ends them.
    QObject receiver_;
    std::unique_ptr<VeskKitCore::StorageManager> storage_; // last
};

} // namespace Tolva
