#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <tuple>

namespace Tolva {

// One row of `playlist_songs`: a song of a playlist at its position (from 0, strictly increasing in
// list order; a song listed twice keeps only its first place).
struct PlaylistSongRecord {
    QString playlistID;
    QString songID;
    qint64 position = 0;

    static constexpr const char* tableName = "playlist_songs";
    static constexpr std::array<const char*, 3> columnNames = {"playlist_id", "song_id", "position"};
    static constexpr std::size_t keyColumnCount = 2;

    auto fields() { return std::tie(playlistID, songID, position); }
    auto fields() const { return std::tie(playlistID, songID, position); }

    bool operator==(const PlaylistSongRecord& other) const = default;
};

} // namespace Tolva
