/*
 * Puts the library behind the HomeLibrary interface, so the home screen can ask its questions
 * without handling a missing library or a failing query itself. Each method hands ask() a short
 * name for the log and a lambda with the real query; ask() locks the weak pointer, runs the lambda
 * and returns a fallback when the library is gone or the query throws. HomeLibrary::over() is the
 * way in and gives out the interface alone. HomePage calls it from the GUI thread for the
 * fingerprint and from background work for the rest.
 */
#include "Tolva/Detail/Home/HomeSectionsBuilder.h"

#include "Tolva/Common/DetailLogging.h"

#include "TolvaCore/Library/Library.h"

#include <exception>

namespace Tolva {

namespace {

// The library's answers for the home screen. A query that throws is logged and answers nothing, so its
// section is left out.
class LibraryHomeSource final : public HomeLibrary {
public:
    explicit LibraryHomeSource(std::weak_ptr<Library> library) : library_(std::move(library)) {}

    std::uint64_t changeFingerprint() const override
    {
        // Without an answer the fingerprint is 0, which HomePage::load() compares like any other
        // value.
        return ask<std::uint64_t>("fingerprint", [](Library& library) { return library.changeFingerprint(); });
    }
    bool isEmpty() const override
    {
        // The one query with a fallback of its own: a library that is gone or cannot be read
        // counts as empty, where a plain bool would give false and claim there are songs.
        return ask<bool>("emptiness", [](Library& library) { return library.isEmpty(); }, true);
    }
    qint64 likedSongCount() const override
    {
        // The counts fall back to 0 and the lists to empty ones, since ask() makes its default
        // from Answer(). A caller cannot tell a failed query from one that found nothing; the
        // difference is visible just in the log.
        return ask<qint64>("liked songs", [](Library& library) { return library.lookups().likedSongCount(); });
    }
    SongList likedSongs() const override
    {
        return ask<SongList>("liked song list", [](Library& library) { return library.lists().likedSongRecords(); });
    }
    qint64 shuffleableSongCount() const override
    {
        return ask<qint64>("shuffleable songs", [](Library& library) { return library.lookups().shuffleableSongCount(); });
    }
    qint64 totalAlbumCount() const override
    {
        return ask<qint64>("albums", [](Library& library) { return library.lookups().totalAlbumCount(); });
    }
    ArtistList topArtistsByPlayCount(int limit) const override
    {
        return ask<ArtistList>("top artists", [limit](Library& library) { return library.lists().topArtistNamesOrderedByPlayCount(limit); });
    }
    ArtistList topArtistsByLikedSongCount(int limit) const override
    {
        return ask<ArtistList>("liked artists", [limit](Library& library) { return library.lists().topArtistNamesOrderedByLikedSongCount(limit); });
    }
    ArtistList topArtistsBySongCount(int limit) const override
    {
        return ask<ArtistList>("large artists", [limit](Library& library) { return library.lists().topArtistNamesOrderedBySongCount(limit); });
    }
    ArtistList randomArtists(int limit) const override
    {
        return ask<ArtistList>("random artists", [limit](Library& library) { return library.lists().randomArtistNames(limit); });
    }
    AlbumList randomAlbums(int limit) const override
    {
        return ask<AlbumList>("random albums", [limit](Library& library) { return library.lists().randomAlbumKeys(limit); });
    }
    PlaylistList smartAndUserPlaylists() const override
    {
        return ask<PlaylistList>("playlists", [](Library& library) { return library.playlistLists().allPlaylists(); });
    }
    AlbumList favoriteAlbums() const override
    {
        return ask<AlbumList>("liked albums", [](Library& library) { return library.playlistLists().favoriteAlbums(); });
    }
    AlbumList recentlyAddedAlbums() const override
    {
        return ask<AlbumList>("recent albums", [](Library& library) { return library.playlistLists().recentlyAddedAlbums(); });
    }
    AlbumList mostPlayedAlbums() const override
    {
        return ask<AlbumList>("played albums", [](Library& library) { return library.playlistLists().mostPlayedAlbums(); });
    }
    AlbumList allAlbums() const override
    {
        return ask<AlbumList>("all albums", [](Library& library) { return library.albums(); });
    }

private:
    // `Answer` is named by the caller because it cannot be deduced from the lambda, and the
    // lambda's result is converted to it. `what` serves the log message alone.
    template <typename Answer, typename Query>
    Answer ask(const char* what, Query&& query, Answer otherwise = Answer()) const
    {
        // The locked pointer is held until the query has returned, so the library cannot be
        // destroyed in the middle of it, even if its owner lets go on another thread.
        const auto library = library_.lock();
        if (!library)
            return otherwise;
        try {
            return query(*library);
        } catch (const std::exception& error) {
            qCWarning(lcDetail) << "Home could not read" << what << ":" << error.what();
            return otherwise;
        }
    }

    // Weak, so that a home page or a background build still holding this source does not keep a
    // closed library alive.
    std::weak_ptr<Library> library_;
};

} // namespace

std::shared_ptr<HomeLibrary> HomeLibrary::over(std::weak_ptr<Library> library)
{
    return std::make_shared<LibraryHomeSource>(std::move(library));
}

} // namespace Tolva
