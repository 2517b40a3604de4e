/*
 * Answers artwork searches from whatever library the holder has at the time of the call. Each
 * method asks library_ anew and works on that one pointer to the end. Songs and artists go through
 * the library's lookups, while albums are scanned one by one.
 */
#include "TolvaCore/Artwork/ArtworkSongLookup.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

namespace Tolva {

SongPtr LibraryArtworkSongs::song(const QUrl& assetUrl)
{
    const auto library = library_->library();
    if (!library)
        return nullptr;
    return library->lookups().songForId(QString::fromUtf8(assetUrl.toEncoded()));
}

SongList LibraryArtworkSongs::albumSongs(const QString& title, const std::optional<QString>& artistName)
{
    const auto library = library_->library();
    if (!library)
        return {};
    // A match on title and artist ends the scan; byTitle keeps the first title-only match for when
    // none turns up. A named artist without an exact match gives no songs.
    AlbumPtr byTitle;
    for (const AlbumPtr& album : library->albums()) {
        if (!album || album->title() != title)
            continue;
        if (album->artistName() == artistName)
            return album->songs();
        // A compilation's URL names no artist, while its album may carry one.
        if (!artistName && !byTitle)
            byTitle = album;
    }
    return byTitle ? byTitle->songs() : SongList{};
}

SongList LibraryArtworkSongs::artistSongs(const QString& name)
{
    const auto library = library_->library();
    if (!library)
        return {};
    const ArtistPtr artist = library->lookups().cachedArtistNamed(name);
    return artist ? artist->songs() : SongList{};
}

} // namespace Tolva
