#include "TolvaCore/Playlists/SystemLibraryPlaylist.h"

namespace Tolva {

SystemLibraryPlaylist::SystemLibraryPlaylist(std::optional<QString> name, const SongList& songs)
    : ArchivablePlaylist(std::move(name), songs)
{
}

SystemLibraryPlaylist::SystemLibraryPlaylist(const ArchivedForm& form)
    : ArchivablePlaylist(form)
{
}

SystemLibraryPlaylistPtr SystemLibraryPlaylist::fromJson(const QJsonObject& object)
{
    return decodeAs<SystemLibraryPlaylist>(object);
}

} // namespace Tolva
