#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <tuple>

namespace Tolva {

// One row of `playlists`. `type` is "user" or "system", the only kinds the table accepts; the integer
// fields hold the raw values of the playlist's sort field, sort direction and display mode.
struct PlaylistRecord {
    QString id;
    QString name;
    QString type;
    qint64 sortField = 0;
    qint64 sortDirection = 0;
    QDateTime lastModified;
    qint64 orderIndex = 0;
    bool playsShuffled = false;
    qint64 viewMode = 0;

    static constexpr const char* tableName = "playlists";
    static constexpr std::array<const char*, 9> columnNames = {
        "id", "name", "type", "sort_field", "sort_direction", "last_modified", "order_index", "plays_shuffled",
        "view_mode",
    };
    static constexpr std::size_t keyColumnCount = 1;

    auto fields()
    {
        return std::tie(id, name, type, sortField, sortDirection, lastModified, orderIndex, playsShuffled, viewMode);
    }
    auto fields() const
    {
        return std::tie(id, name, type, sortField, sortDirection, lastModified, orderIndex, playsShuffled, viewMode);
    }

    bool operator==(const PlaylistRecord& other) const = default;
};

} // namespace Tolva
