/*
 * Gives an album its songs and artist on demand, asking the library through a weak reference and
 * caching the answers under the library's entity version. After a library change the cached answer
 * no longer counts and is fetched again. Once the library is gone, a fetch yields an empty song
 * list or no artist.
 */
#include "TolvaCore/Library/Entities/DatabaseAlbum.h"

#include "TolvaCore/Library/Library.h"

namespace Tolva {

DatabaseAlbum::DatabaseAlbum(const AlbumRow& row, QString albumKey, std::weak_ptr<Library> library)
    : Album(row.title, row.albumArtistName, {}, row.isCompilation, row.trackCount, row.releaseYear),
      albumKey_(std::move(albumKey)), representativeAssetURL_(row.representativeAssetURL), library_(std::move(library))
{
}

DatabaseAlbum::DatabaseAlbum(const AlbumRow& row, QString albumKey, RepresentativeSong::Location representative,
                             std::weak_ptr<Library> library)
    : Album(row.title, row.albumArtistName, {}, row.isCompilation, row.trackCount, row.releaseYear),
      albumKey_(std::move(albumKey)), representative_(std::move(representative)), library_(std::move(library))
{
}

const std::optional<QUrl>& DatabaseAlbum::representativeAssetURL() const
{
    // Runs once even when several threads ask, so the returned reference points at a value that no
    // longer changes. Without a stored location, the URL taken from the row stands.
    std::call_once(representativeResolved_, [this] {
        if (representative_)
            representativeAssetURL_ = representative_->url();
    });
    return representativeAssetURL_;
}

SongList DatabaseAlbum::songs() const
{
    return lazySongs_.get(Library::entityVersionStamp(library_), [this] {
        const auto library = library_.lock();
        return library ? library->lookups().fetchSongsInAlbumKey(albumKey_) : SongList();
    });
}

bool DatabaseAlbum::holdsSongs() const
{
    return lazySongs_.currentValue(Library::entityVersionStamp(library_)).has_value();
}

void DatabaseAlbum::setSongs(SongList songs)
{
    // Stored before the base call, which moves the list away.
    lazySongs_.store(songs, Library::entityVersionStamp(library_));
    Album::setSongs(std::move(songs));
}

ArtistPtr DatabaseAlbum::artist() const
{
    // Taken before the fetch: if the library changes meanwhile, the result lies under the old
    // stamp and the next call fetches again.
    const auto stamp = Library::entityVersionStamp(library_);
    if (const auto link = lazyArtist_.currentValue(stamp)) {
        if (link->none)
            return nullptr;
        // An expired link falls through to a new fetch, unlike a remembered none.
        if (ArtistPtr artist = link->artist.lock())
            return artist;
    }
    ArtistPtr fetched = fetchArtist();
    lazyArtist_.store({fetched, fetched == nullptr}, stamp);
    return fetched;
}

ArtistPtr DatabaseAlbum::fetchArtist() const
{
    const auto name = artistName();
    if (isCompilation() || !name)
        return nullptr;
    const auto library = library_.lock();
    return library ? library->lookups().cachedArtistNamed(*name) : nullptr;
}

void DatabaseAlbum::setArtist(const ArtistPtr& artist)
{
    lazyArtist_.store({artist, artist == nullptr}, Library::entityVersionStamp(library_));
}

} // namespace Tolva
