#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <vector>

namespace Tolva {

// Listening time of one song, in seconds.
struct SongListeningStats {
    double totalListenTime = 0;
    QDateTime lastUpdated; // when the last addition was made
    bool operator==(const SongListeningStats&) const = default;
};

// Listening time of one calendar day, in seconds.
struct DailyListeningTotal {
    QDateTime date; // the instant the local day begins
    double totalListenTime = 0;
    bool operator==(const DailyListeningTotal&) const = default;
};

// The three totals of the listening statistics.
struct ListeningTotals {
    QHash<QString, SongListeningStats> songStats;
    std::vector<DailyListeningTotal> dailyTotals; // oldest first, one per day
    double allTimeListenTime = 0;
    bool operator==(const ListeningTotals&) const = default;
};

} // namespace Tolva
