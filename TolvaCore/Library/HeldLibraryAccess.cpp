/*
 * Forwards the LibraryAccess calls to the library the holder has at that moment, and keeps no
 * library or answer of its own. Calls that return something go through with(), which is given the
 * answer for when there is no library; calls that only act go through run(), which then does
 * nothing. The holder is asked anew in each call, so a true hasLibrary() promises nothing about
 * the call after it.
 */
#include "TolvaCore/Library/HeldLibraryAccess.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryHolder.h"
#include "TolvaCore/Library/LibraryInternals.h"

#include <limits>

namespace Tolva {

// R is deduced from `empty`, and what the call returns is converted to it. The callers therefore
// spell the type out: a plain 0 for a version would make R an int and cut 4294967296 down to 0.
template <class R, class F>
R HeldLibraryAccess::with(R empty, F&& call) const
{
    // This pointer keeps the library alive until the answer is built, even if its other owners let
    // go meanwhile.
    const std::shared_ptr<Library> library = library_->library();
    if (!library)
        return empty;
    R answer = call(*library);
    return answer;
}

// The call has ended when this returns, so the lambdas may capture the caller's arguments by
// reference.
template <class F>
void HeldLibraryAccess::run(F&& call) const
{
    if (const std::shared_ptr<Library> library = library_->library())
        call(*library);
}

bool HeldLibraryAccess::hasLibrary()
{
    return library_->library() != nullptr;
}

SongPtr HeldLibraryAccess::indexedSong(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                                       const std::optional<QString>& albumTitle, std::optional<qint64> trackNumber)
{
    // An absent number is passed on as absent, while one outside int ends the search with no song.
    // Cast unchecked, 4294967297 would become 1 and could match the wrong song.
    std::optional<int> track;
    if (trackNumber) {
        // No stored track number lies outside int.
        if (*trackNumber < std::numeric_limits<int>::min() || *trackNumber > std::numeric_limits<int>::max())
            return nullptr;
        track = static_cast<int>(*trackNumber);
    }
    return with(SongPtr(), [&](Library& library) { return library.lookups().indexedSong(title, albumArtistName, albumTitle, track); });
}

std::shared_ptr<SongRefManager> HeldLibraryAccess::songRefs()
{
    return with(std::shared_ptr<SongRefManager>(), [](Library& library) { return library.songRefs(); });
}

std::uint64_t HeldLibraryAccess::entityCacheVersion()
{
    return with(std::uint64_t(0), [](Library& library) { return libraryContext(library).entityCache().version(); });
}

// An update is looked for first, so a library in the middle of one answers `updating` even without
// a database. The songs are counted only once a database is there.
LibraryAccess::CleanUpReadiness HeldLibraryAccess::referenceCleanUpReadiness()
{
    return with(CleanUpReadiness::unavailable, [](Library& library) {
        const LibraryContext& context = libraryContext(library);
        if (context.isUpdating())
            return CleanUpReadiness::updating;
        // A failed count reads as 0, so a library that cannot read counts as empty here.
        if (context.isAwaitingRestoreRestart() || !context.database() || library.lookups().totalSongCount() <= 0)
            return CleanUpReadiness::unavailable;
        return CleanUpReadiness::ready;
    });
}

std::uint64_t HeldLibraryAccess::readFailureCount()
{
    return with(std::uint64_t(0), [](Library& library) { return libraryContext(library).readFailureCount(); });
}

void HeldLibraryAccess::announcePlaylistsUpdated()
{
    run([](Library& library) { libraryContext(library).listManager()->notifyPlaylistsUpdated(false); });
}

// Hands over the whole user list, because the write replaces the stored playlists: a partial list
// would drop the others.
void HeldLibraryAccess::saveUserPlaylists()
{
    run([](Library& library) {
        library.storeUserPlaylists(libraryContext(library).listManager()->playlists().user);
    });
}

void HeldLibraryAccess::runOnDatabaseQueue(std::function<void()> work)
{
    // Moving `work` out is sound because run() calls the lambda at most once, before returning.
    // Without a library the work is dropped and the caller is not told.
    run([&](Library& library) { libraryContext(library).enqueueOnDatabaseQueue(std::move(work)); });
}

ArtistPtr HeldLibraryAccess::artistNamed(const QString& name)
{
    return with(ArtistPtr(), [&](Library& library) { return library.search().artistNamed(name); });
}

AlbumPtr HeldLibraryAccess::album(const QString& title, const std::optional<QString>& artistName)
{
    return with(AlbumPtr(), [&](Library& library) { return library.search().album(title, artistName); });
}

void HeldLibraryAccess::didModifySong(const SongPtr& song, std::optional<LibraryEntityModificationReason> reason)
{
    run([&](Library& library) { library.mutations().didModifySong(song, reason); });
}

void HeldLibraryAccess::applyUserMetadata(const SongPtr& song, bool bumpsEntityCacheVersion)
{
    run([&](Library& library) { library.storeUserMetadata(song, bumpsEntityCacheVersion); });
}

// With no parts named, the default covers plain and timed lyrics alike, so a text left out is not
// kept from the stored row.
void HeldLibraryAccess::saveLyrics(const QString& songId, const std::optional<QString>& plain, const std::optional<TimedLyrics>& timed)
{
    run([&](Library& library) { library.storeLyrics(songId, plain, timed); });
}

SongPtr HeldLibraryAccess::songForId(const QString& identifier)
{
    return with(SongPtr(), [&](Library& library) { return library.lookups().songForId(identifier); });
}

SongList HeldLibraryAccess::cachedDatabaseSongs()
{
    return with(SongList(), [](Library& library) { return library.lookups().cachedDatabaseSongs(false); });
}

PlaylistList HeldLibraryAccess::playlistsNamed(const QString& text)
{
    return with(PlaylistList(), [&](Library& library) { return library.search().playlistNamed(text); });
}

PlaylistList HeldLibraryAccess::genresNamed(const QString& text)
{
    return with(PlaylistList(), [&](Library& library) { return library.search().genreNamed(text); });
}

AlbumList HeldLibraryAccess::searchAlbums(const QString& text)
{
    return with(AlbumList(), [&](Library& library) { return library.search().searchAlbums(text); });
}

ArtistList HeldLibraryAccess::searchArtists(const QString& text)
{
    return with(ArtistList(), [&](Library& library) { return library.search().searchArtists(text); });
}

SongList HeldLibraryAccess::searchSongRecords(const QString& text, const std::optional<QString>& albumName,
                                              const std::optional<QString>& artistName)
{
    return with(SongList(), [&](Library& library) { return library.search().searchSongRecords(text, albumName, artistName).all(); });
}

LibraryAccess::SearchResult HeldLibraryAccess::search(const QString& text)
{
    return with(SearchResult{}, [&](Library& library) {
        // `songs` may be absent; it then becomes an empty list, so callers cannot tell that from a
        // search that found no songs.
        auto [entity, songs] = library.search().search(text);
        return SearchResult{std::move(entity), songs.value_or(SongList{})};
    });
}

} // namespace Tolva
