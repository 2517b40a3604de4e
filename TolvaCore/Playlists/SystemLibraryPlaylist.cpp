/*
 * Hands construction and JSON decoding to ArchivablePlaylist and adds no state of its own.
 */
#include "TolvaCore/Playlists/SystemLibraryPlaylist.h"

namespace Tolva {

SystemLibraryPlaylist::SystemLibraryPlaylist(std::optional<QString> name, const SongList& songs,
                                             const std::shared_ptr<LibraryAccess>& library)
    : ArchivablePlaylist(std::move(name), songs, library)
{
}

// Private, but open to ArchivablePlaylist as a friend, so that the base can build this type from
// an archived form.
SystemLibraryPlaylist::SystemLibraryPlaylist(const ArchivedForm& form)
    : ArchivablePlaylist(form)
{
}

SystemLibraryPlaylistPtr SystemLibraryPlaylist::fromJson(const QJsonObject& object,
                                                         const std::shared_ptr<LibraryAccess>& library)
{
    return decodeAs<SystemLibraryPlaylist>(object, library);
}

} // namespace Tolva
