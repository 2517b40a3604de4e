#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// The order a playlist answers its songs in. The raw values are stored in the playlists rows.
// Pure; any thread.
enum class PlaylistSortField { manual = 0, title = 1, artist = 2, album = 3, dateAdded = 4, duration = 5 };
enum class PlaylistSortDirection { ascending = 0, descending = 1 };

namespace PlaylistSort {

// 0 to 5 only.
std::optional<PlaylistSortField> fieldFromRawValue(qint64 rawValue);
// 0 and 1 only.
std::optional<PlaylistSortDirection> directionFromRawValue(qint64 rawValue);
// Stored values as playlists read them back: anything unknown is manual, anything but 1 ascending.
PlaylistSortField fieldOrManual(qint64 rawValue);
PlaylistSortDirection directionOrAscending(qint64 rawValue);

const std::vector<PlaylistSortField>& allFields();
const std::vector<PlaylistSortDirection>& allDirections();

QString localizedTitle(PlaylistSortField field);
QString localizedTitle(PlaylistSortDirection direction);
// The symbol the sort menus show beside the field.
QString symbolName(PlaylistSortField field);

// The songs in the given order. Manual keeps the list (ascending) or reverses it (descending); the
// other fields sort stably in both directions, so songs that compare equal keep their input order.
// Titles, artists and album titles compare case-insensitively in the user's locale, as stored.
SongList sort(SongList songs, PlaylistSortField field, PlaylistSortDirection direction);

} // namespace PlaylistSort

// The role of a playlist that the sort menus can reorder.
class SortablePlaylist {
public:
    virtual ~SortablePlaylist() = default;

    virtual PlaylistSortField sortField() const = 0;
    virtual void setSortField(PlaylistSortField field) = 0;
    virtual PlaylistSortDirection sortDirection() const = 0;
    virtual void setSortDirection(PlaylistSortDirection direction) = 0;
    virtual qint64 viewMode() const = 0;
    virtual void setViewMode(qint64 mode) = 0;

    static SongList sort(SongList songs, PlaylistSortField field, PlaylistSortDirection direction)
    {
        return PlaylistSort::sort(std::move(songs), field, direction);
    }
};

} // namespace Tolva
