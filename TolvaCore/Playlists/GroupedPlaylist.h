#pragma once

#include "TolvaCore/Playlists/ArchivablePlaylist.h"

namespace Tolva {

class GroupedPlaylist;
using GroupedPlaylistPtr = std::shared_ptr<GroupedPlaylist>;

// The songs of one genre, composer or release year, shown and played like a playlist. Its sort field,
// sort direction and display mode live in settings under the group's key prefix, so they outlive the
// rebuilt lists; its shuffle flag lives in the object. It cannot be read back from an archive.
class GroupedPlaylist : public ArchivablePlaylist {
public:
    // The library's prefix: "groupedPlaylist." + kind ("genre", "composer", "year") + "." + name + ".".
    GroupedPlaylist(std::optional<QString> name, const SongList& songs, QString keyPrefix,
                    const std::shared_ptr<LibraryAccess>& library = nullptr);
    static QString keyPrefixFor(const QString& kind, const QString& groupName);

    // Always null.
    static GroupedPlaylistPtr fromJson(const QJsonObject& object);

    const QString& keyPrefix() const noexcept { return keyPrefix_; }

    // Read from settings: a stored field outside 0 to 5 is manual, a direction other than 1 ascending.
    // A write of a new value stores it and has the library announce its playlists changed; nothing is
    // saved with the user playlists.
    PlaylistSortField sortField() const override;
    void setSortField(PlaylistSortField field) override;
    PlaylistSortDirection sortDirection() const override;
    void setSortDirection(PlaylistSortDirection direction) override;
    qint64 viewMode() const override;
    void setViewMode(qint64 mode) override;

private:
    qint64 storedInteger(const char* suffix) const;
    void storeInteger(const char* suffix, qint64 value);

    const QString keyPrefix_;
};

} // namespace Tolva
