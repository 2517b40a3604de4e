/*
 * Reads the library into one snapshot for planning a sync and carries out the resulting changes.
 * The snapshot is taken off the main thread and throws when the library is gone or reads short,
 * while the methods that create, extend or delete run on the main thread and do nothing without
 * their owner. Library and playlists helper are held weakly and locked for each call.
 */
#include "TolvaCore/Sync/LibrarySyncSide.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Changes/LibraryMutations.h"
#include "TolvaCore/Library/Context/LibraryError.h"
#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Presentation/LibrarySections.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaCore/Sync/ReceivedLibrary.h"

#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"
#include "TolvaModel/Entities/Playlist.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva::Sync {

LibrarySyncSide::LibrarySyncSide(std::weak_ptr<Library> library, std::weak_ptr<PlaylistsHelper> playlists)
    : library_(std::move(library)), playlists_(std::move(playlists))
{
}

LocalSnapshot LibrarySyncSide::snapshot()
{
    TOLVA_ASSERT_OFF_MAIN_THREAD();
    const auto library = library_.lock();
    if (!library)
        throw LibraryError::databaseUnavailable(QStringLiteral("sync"));
    LibrarySections& sections = library->sections();
    // The visible sections throw for a library that cannot be read; the entity list answers a failed
    // read with fewer songs than they hold.
    const qint64 visible = itemsIn(sections.sortedSongSections());
    LocalSnapshot snapshot;
    snapshot.songs = sections.collate(library->entities().allSongs(true)).first;
    // The list includes hidden songs, so it can be longer than the visible count but not shorter.
    // With 120 visible songs, 130 read ones pass and 100 throw, which keeps a partial read from
    // looking like missing songs.
    if (static_cast<qint64>(snapshot.songs.size()) < visible)
        throw LibraryError(LibraryErrorCode::readFailed, QStringLiteral("The songs to sync could not be read."));
    snapshot.albumCount = itemsIn(sections.sortedAlbumSections());
    snapshot.artistCount = itemsIn(sections.sortedArtistSections());
    snapshot.sharingIdentifier =
        VeskKitCore::Defaults::stringFor(SharedContainerDefaults::sharingIdentifier()).value_or(QString());
    snapshot.userPlaylists = library->playlistLists().userPlaylists();
    // A missing music folder does not stop the snapshot; it is only noted there for the planner.
    snapshot.libraryFolderMissing = !LibraryFilePaths::availableMusicFolder().has_value();
    return snapshot;
}

void LibrarySyncSide::createPlaylist(const QString& name, const SongList& songs)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (const auto playlists = playlists_.lock())
        playlists->createPlaylist(name, songs);
}

void LibrarySyncSide::appendToPlaylist(const QString& name, const SongList& songs)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto library = library_.lock();
    if (!library)
        return;
    // The first playlist with the name ends the search. If two share it, only the first is
    // extended, and if that one is not a UserPlaylist or the helper is gone, nothing is added.
    for (const PlaylistPtr& playlist : library->playlistLists().userPlaylists()) {
        if (playlist->name() != name)
            continue;
        const auto playlists = playlists_.lock();
        if (auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist); user && playlists)
            playlists->add(songs, {user});
        return;
    }
}

void LibrarySyncSide::deleteSongs(const SongList& songs)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (const auto library = library_.lock())
        library->mutations().deleteWithoutConfirmation(songs);
}

LibraryEvents* LibrarySyncSide::libraryEvents()
{
    return Library::eventsOf(library_);
}

SongList LibrarySyncSide::visibleSongs()
{
    const auto library = library_.lock();
    // Unlike snapshot, a library that is gone gives an empty list here instead of an exception.
    return library ? library->songs() : SongList();
}

PlaylistList LibrarySyncSide::userPlaylists()
{
    const auto library = library_.lock();
    return library ? library->playlistLists().userPlaylists() : PlaylistList();
}

} // namespace Tolva::Sync
