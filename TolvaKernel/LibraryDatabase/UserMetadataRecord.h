#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <tuple>

namespace Tolva {

// One row of `user_metadata`: what the user has done with a song. A song without a row has every flag
// off, both counters at zero and was never played (no last-played date, stored as NULL).
struct UserMetadataRecord {
    QString songID;
    bool isFavorite = false;
    bool isHidden = false;
    bool skipWhenShuffling = false;
    qint64 playCount = 0;
    qint64 skipCount = 0;
    std::optional<QDateTime> dateLastPlayed;
    QDateTime lastModified;

    static constexpr const char* tableName = "user_metadata";
    static constexpr std::array<const char*, 8> columnNames = {
        "song_id", "is_favorite", "is_hidden", "skip_when_shuffling",
        "play_count", "skip_count", "date_last_played", "last_modified",
    };
    static constexpr std::size_t keyColumnCount = 1;

    auto fields()
    {
        return std::tie(songID, isFavorite, isHidden, skipWhenShuffling, playCount, skipCount, dateLastPlayed,
                        lastModified);
    }
    auto fields() const
    {
        return std::tie(songID, isFavorite, isHidden, skipWhenShuffling, playCount, skipCount, dateLastPlayed,
                        lastModified);
    }

    bool operator==(const UserMetadataRecord& other) const = default;
};

} // namespace Tolva
