/*
 * Serves an artist's albums and songs from two caches stamped with the library's entity version,
 * fetching by artist name when the stamp has moved on. The library is held weakly, and a fetch
 * after its end starts from empty lists.
 */
#include "TolvaCore/Library/Entities/DatabaseArtist.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Presentation/Sorting.h"

namespace Tolva {

DatabaseArtist::DatabaseArtist(const QString& artistName, std::weak_ptr<Library> library)
    : Artist(artistName, {}, {}), artistName_(artistName), library_(std::move(library))
{
}

AlbumList DatabaseArtist::albums() const
{
    return lazyAlbums_.get(Library::entityVersionStamp(library_), [this] {
        const auto library = library_.lock();
        return library ? library->lookups().fetchAlbumsByArtistName(artistName_) : AlbumList();
    });
}

void DatabaseArtist::setAlbums(AlbumList albums)
{
    // The cache is filled first because the base call moves the list away.
    lazyAlbums_.store(albums, Library::entityVersionStamp(library_));
    Artist::setAlbums(std::move(albums));
}

SongList DatabaseArtist::songs() const
{
    return lazySongs_.get(Library::entityVersionStamp(library_), [this] {
        const auto library = library_.lock();
        const SongList fetched = library ? library->lookups().fetchSongsByArtistName(artistName_) : SongList();
        // Sorting needs albums(), so fetching the songs may also fetch and cache the albums.
        return Sorting::songsInAlbumOrder(fetched, albums());
    });
}

bool DatabaseArtist::holdsSongs() const
{
    return lazySongs_.currentValue(Library::entityVersionStamp(library_)).has_value();
}

void DatabaseArtist::setSongs(SongList songs)
{
    lazySongs_.store(songs, Library::entityVersionStamp(library_));
    Artist::setSongs(std::move(songs));
}

} // namespace Tolva
