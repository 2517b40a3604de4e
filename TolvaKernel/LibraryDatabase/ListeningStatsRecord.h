#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <tuple>

namespace Tolva {

// One row of `listening_stats`: the total listening time of a song, in seconds.
struct ListeningStatsRecord {
    QString songID;
    double totalListenTime = 0;
    QDateTime lastUpdated;

    static constexpr const char* tableName = "listening_stats";
    static constexpr std::array<const char*, 3> columnNames = {"song_id", "total_listen_time", "last_updated"};
    static constexpr std::size_t keyColumnCount = 1;

    auto fields() { return std::tie(songID, totalListenTime, lastUpdated); }
    auto fields() const { return std::tie(songID, totalListenTime, lastUpdated); }

    bool operator==(const ListeningStatsRecord& other) const = default;
};

} // namespace Tolva
