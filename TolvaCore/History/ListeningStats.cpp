/*
 * Keeps running totals of listening time per song, per local day and overall, and saves them to a
 * file of their own. Events announced by the history arrive on the main thread and go through
 * recordListening, which changes all three totals under one hold of the mutex and then asks for a
 * save. Times are held in seconds and divided by 60 only in the queries that answer in minutes.
 * Each day is stored as the instant it begins in zone_, and the queries rely on the days being in
 * ascending order.
 */
#include "TolvaCore/History/ListeningStats.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/History/ListeningFiles.h"
#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaKernel/LibraryDatabase/PlayEvent.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/Locked.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace Tolva {

ListeningStats::ListeningStats(QTimeZone zone, QString storageName)
    : storageName_(std::move(storageName))
    , zone_(std::move(zone))
{
    // Fills totals_ without the mutex, which works only because the storage manager and any other
    // user of the object come later.
    load();
    storage_ = std::make_unique<VeskKitCore::StorageManager>(*this);
}

ListeningStats::~ListeningStats()
{
    // Ended here, while the totals, the mutex and encode() still exist for a last write.
    storage_.reset();
}

void ListeningStats::followHistory(const HistoryEvents& history)
{
    // Only events announced from now on are added; those already in the history are expected in
    // the loaded totals. A second call for the same history would count every event twice.
    QObject::connect(&history, &HistoryEvents::eventRecorded, &receiver_, [this](const PlayEvent& event) {
        TOLVA_ASSERT_MAIN_THREAD();
        recordListening(event.songIdentifier, event.timestamp, event.listenDuration);
    });
}

void ListeningStats::load()
{
    try {
        const auto loaded = VeskKitCore::StorageManager::load(storageName_, [this](const QByteArray& bytes) {
            auto decoded = ListeningFiles::decodeTotals(bytes);
            // Taken over as a whole or not at all, so an unreadable file leaves all three totals
            // at zero.
            if (decoded)
                totals_ = std::move(*decoded);
            return decoded.has_value();
        });
        if (loaded.status == VeskKitCore::StorageManager::LoadResult::Status::movedAside)
            Notices::post(Notice::Kind::readFailed, "Notices.ListeningTotalsUnreadable",
                          VeskKitCore::StorageManager::filePath(storageName_) + QStringLiteral("\n") + loaded.movedAsidePath);
    } catch (const VeskKitCore::StorageError& error) {
        qCWarning(Log::history).noquote() << "The unreadable" << storageName_ << "could not be moved aside and is never written over:"
                                          << error.what();
        // Stays set while the object lives: the totals go on counting in memory, but encode()
        // refuses to give bytes that would replace the file.
        mustNotWrite_.store(true);
        Notices::post(Notice::Kind::writeFailed, "Notices.ListeningTotalsNotKept",
                      VeskKitCore::StorageManager::filePath(storageName_) + QStringLiteral(": ") + error.message());
    }
}

QDate ListeningStats::localDay(const QDateTime& date) const
{
    return date.toTimeZone(zone_).date();
}

QDateTime ListeningStats::startOfDay(const QDateTime& date) const
{
    // Asks the zone for the day's first instant instead of assuming 00:00, which does not exist on
    // days when the clocks skip midnight.
    return localDay(date).startOfDay(zone_);
}

bool ListeningStats::recordListening(const QString& songID, const QDateTime& timestamp, double duration)
{
    // The totals are running sums, so a single NaN or infinity would stay in them for good. Zero
    // is accepted and still creates the song's and the day's entries.
    if (!std::isfinite(duration) || duration < 0 || !timestamp.isValid())
        return false;
    const QDateTime day = startOfDay(timestamp);
    const QDate dayDate = localDay(timestamp);
    const QDateTime now = VeskKitCore::Clock::current().now();
    // One hold for all three totals, so that neither a reader nor a save sees the seconds in one
    // and not yet in another.
    VeskKitCore::locked(mutex_, [this, songID, day, dayDate, duration, now] {
        // Creates an entry with zero seconds for a song not seen before.
        SongListeningStats& song = totals_.songStats[songID];
        song.totalListenTime += duration;
        song.lastUpdated = now;
        auto& days = totals_.dailyTotals;
        // Compares local dates, not instants, so an entry saved under another zone can still
        // match. One stored as 2024-05-01T00:00:00Z is 02:00 on 1 May two hours further east and
        // takes that day's seconds, although the day there begins at 2024-04-30T22:00:00Z.
        const auto same = std::find_if(days.begin(), days.end(),
                                       [&](const DailyListeningTotal& entry) { return localDay(entry.date) == dayDate; });
        if (same != days.end()) {
            same->totalListenTime += duration;
        } else {
            // Inserting before the first later day keeps the list oldest first even when events
            // come out of order: with 1 and 3 May present, 2 May goes between them. For a new
            // latest day this is end(), and the entry is appended.
            const auto later = std::find_if(days.begin(), days.end(),
                                            [&](const DailyListeningTotal& entry) { return entry.date > day; });
            days.insert(later, {day, duration});
        }
        totals_.allTimeListenTime += duration;
    });
    // Outside the lock, since encode() takes the mutex again through totals().
    storage_->setNeedsSave();
    return true;
}

double ListeningStats::todayListenTime() const
{
    return listenMinutes(VeskKitCore::Clock::current().now());
}

double ListeningStats::listenMinutes(const QDateTime& on) const
{
    const QDate day = localDay(on);
    return VeskKitCore::locked(mutex_, [&] {
        // recordListening keeps one entry per local day, so the first match is the whole answer.
        for (const DailyListeningTotal& entry : totals_.dailyTotals) {
            if (localDay(entry.date) == day)
                return entry.totalListenTime / 60.0;
        }
        return 0.0;
    });
}

double ListeningStats::listenMinutes(const QDateTime& from, const QDateTime& to) const
{
    // Both ends are widened to whole days and both count: from 1 May 18:00 to 3 May 09:00 takes in
    // all of 1, 2 and 3 May. Entries of 600 and 1200 seconds there give 30 minutes. A range whose
    // first day is after its last gives 0.
    const QDateTime start = startOfDay(from);
    const QDateTime end = startOfDay(to);
    if (start > end)
        return 0;
    return VeskKitCore::locked(mutex_, [&] {
        double seconds = 0;
        for (const DailyListeningTotal& entry : totals_.dailyTotals) {
            if (entry.date >= start && entry.date <= end)
                seconds += entry.totalListenTime;
        }
        return seconds / 60.0;
    });
}

double ListeningStats::allTimeListenMinutes() const
{
    return VeskKitCore::locked(mutex_, [&] { return totals_.allTimeListenTime / 60.0; });
}

double ListeningStats::listenTime(const QString& songID) const
{
    // value() gives zero seconds for an unknown song without adding an entry, as operator[] would.
    return VeskKitCore::locked(mutex_, [&] { return totals_.songStats.value(songID).totalListenTime; });
}

std::vector<std::pair<QString, double>> ListeningStats::topSongs(std::size_t limit) const
{
    // Copied under the lock and sorted after it, so that a large library does not hold up
    // recording.
    std::vector<std::pair<QString, double>> songs = VeskKitCore::locked(mutex_, [&] {
        std::vector<std::pair<QString, double>> all;
        all.reserve(static_cast<std::size_t>(totals_.songStats.size()));
        for (auto it = totals_.songStats.cbegin(); it != totals_.songStats.cend(); ++it)
            all.emplace_back(it.key(), it->totalListenTime);
        return all;
    });
    const std::size_t count = std::min(limit, songs.size());
    // Orders only the first `count` places, which is all that is kept. Songs with equal times come
    // in no fixed order.
    std::partial_sort(songs.begin(), songs.begin() + static_cast<std::ptrdiff_t>(count), songs.end(),
                      [](const auto& a, const auto& b) { return a.second > b.second; });
    songs.resize(count);
    return songs;
}

std::vector<DailyListeningTotal> ListeningStats::recentDailyTotals(std::size_t limit) const
{
    return VeskKitCore::locked(mutex_, [&] {
        const auto& days = totals_.dailyTotals;
        // Counts days with an entry, newest first, not calendar days: a limit of 7 can reach back
        // further than a week.
        const std::size_t count = std::min(limit, days.size());
        return std::vector<DailyListeningTotal>(days.rbegin(), days.rbegin() + static_cast<std::ptrdiff_t>(count));
    });
}

std::vector<DailyListeningTotal> ListeningStats::allDailyTotals() const
{
    return VeskKitCore::locked(mutex_, [&] { return totals_.dailyTotals; });
}

std::size_t ListeningStats::trackedSongCount() const
{
    return VeskKitCore::locked(mutex_, [&] { return static_cast<std::size_t>(totals_.songStats.size()); });
}

std::size_t ListeningStats::trackedDayCount() const
{
    return VeskKitCore::locked(mutex_, [&] { return totals_.dailyTotals.size(); });
}

ListeningTotals ListeningStats::totals() const
{
    return VeskKitCore::locked(mutex_, [&] { return totals_; });
}

void ListeningStats::clear()
{
    {
        std::lock_guard lock(mutex_);
        // Clears song, day and overall totals together. The history's events and the library's
        // copies remain.
        totals_ = ListeningTotals{};
    }
    storage_->setNeedsSave();
}

void ListeningStats::saveNow()
{
    storage_->saveDataIfNeeded();
}

std::optional<qint64> ListeningStats::storageInfo() const
{
    const QFileInfo file(storage_->filePath());
    return file.isFile() ? std::optional<qint64>(file.size()) : std::nullopt;
}

QByteArray ListeningStats::encode() const
{
    // Throwing leaves the storage manager without bytes to write, which protects the file that
    // could not be moved aside.
    if (mustNotWrite_.load())
        throw VeskKitCore::StorageError(VeskKitCore::StorageErrorCode::readFailed,
                                        QStringLiteral("The unreadable listening statistics could not be moved aside"));
    // totals() locks the mutex itself, so encode() must not be called while it is held.
    return ListeningFiles::encodeTotals(totals());
}

} // namespace Tolva
