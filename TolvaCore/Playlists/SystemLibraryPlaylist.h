#pragma once

#include "TolvaCore/Playlists/ArchivablePlaylist.h"

namespace Tolva {

class SystemLibraryPlaylist;
using SystemLibraryPlaylistPtr = std::shared_ptr<SystemLibraryPlaylist>;

// A playlist of the system music library, rebuilt from it and never stored: its sort, shuffle and
// display settings live in the object only.
class SystemLibraryPlaylist : public ArchivablePlaylist {
public:
    SystemLibraryPlaylist(std::optional<QString> name, const SongList& songs,
                          const std::shared_ptr<LibraryAccess>& library = nullptr);
    static SystemLibraryPlaylistPtr fromJson(const QJsonObject& object, const std::shared_ptr<LibraryAccess>& library = nullptr);

private:
    friend class ArchivablePlaylist;
    explicit SystemLibraryPlaylist(const ArchivedForm& form);
};

} // namespace Tolva
