/*
 * Builds an artist whose albums and songs are kept in a matching order and turns it into JSON and
 * back. The public constructor sorts at once, while fromJson goes through the private Decoded
 * constructor and leaves the stored order alone. Sorting replaces both lists together, because the
 * song list is derived from the album order.
 */
#include "TolvaCore/Foundation/Archives/ArchivableArtist.h"

#include "TolvaCore/Foundation/Archives/ArchivableAlbum.h"
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Foundation/Archives/ArchiveJson.h"
#include "TolvaCore/Foundation/Archives/ArchiveLists.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedPrefixes.h"
#include "VeskKitCore/Text/StringUtilities.h"

#include <algorithm>

namespace Tolva {

namespace {
namespace ArtistKey {
TOLVA_ARCHIVE_KEY(name) TOLVA_ARCHIVE_KEY(albums) TOLVA_ARCHIVE_KEY(songs)
} // namespace ArtistKey

// Strips the localized prefix so that titles compare by their main words; an album without a title
// sorts under the placeholder title for unknown albums.
QString titleForOrdering(const Album& album)
{
    return VeskKitCore::LocalizedPrefixes::strippingPrefix(album.title().value_or(EntityStrings::unknownAlbum()));
}

AlbumList byYear(AlbumList albums, bool newestFirst)
{
    // The title decides only between equal years and ascends in both directions. With newestFirst,
    // the years 1999, none, 2001 become 2001, 1999, none, since none counts as 0; oldest first
    // puts none at the front.
    std::stable_sort(albums.begin(), albums.end(), [newestFirst](const AlbumPtr& a, const AlbumPtr& b) {
        const int yearA = a->releaseYear().value_or(0);
        const int yearB = b->releaseYear().value_or(0);
        if (yearA != yearB)
            return newestFirst ? yearA > yearB : yearA < yearB;
        return VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare(titleForOrdering(*a),
                                                                              titleForOrdering(*b)) < 0;
    });
    return albums;
}
} // namespace

ArchivableArtist::ArchivableArtist(std::optional<QString> name, AlbumList albums, SongList songs)
    : Artist(std::move(name), std::move(albums), std::move(songs))
{
    sortAlbums();
}

ArchivableArtist::ArchivableArtist(Decoded, std::optional<QString> name, AlbumList albums, SongList songs)
    : Artist(std::move(name), std::move(albums), std::move(songs))
{
}

QJsonObject ArchivableArtist::toJson() const
{
    QJsonObject object;
    ArchiveJson::insertOptional(object, ArtistKey::name, name());
    // The list writer skips elements that are not of the archived type, so plain albums or songs
    // held here do not reach the JSON.
    object.insert(ArtistKey::albums, ArchiveLists::write<ArchivableAlbum>(albums()));
    object.insert(ArtistKey::songs, ArchiveLists::write<ArchivableSong>(songs()));
    return object;
}

ArchivableArtistPtr ArchivableArtist::fromJson(const QJsonObject& object)
{
    auto albums = ArchiveLists::read<AlbumPtr>(object, ArtistKey::albums, [](const QJsonObject& album) {
        return AlbumPtr(ArchivableAlbum::fromJson(album));
    });
    auto songs = ArchiveLists::read<SongPtr>(object, ArtistKey::songs, [](const QJsonObject& song) {
        return SongPtr(ArchivableSong::fromJson(song));
    });
    if (!albums || !songs)
        return nullptr;
    // Plain new is needed because std::make_shared cannot call the private constructor.
    return ArchivableArtistPtr(new ArchivableArtist(Decoded{}, ArchiveJson::string(object, ArtistKey::name),
                                                    std::move(*albums), std::move(*songs)));
}

void ArchivableArtist::sortAlbums()
{
    AlbumList ordered;
    switch (VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInArtist())) {
    case 0:
        ordered = byYear(albums(), true);
        break;
    case 1:
        ordered = byYear(albums(), false);
        break;
    default:
        ordered = VeskKitCore::LocalizedPrefixes::sorted(albums());
        break;
    }

    SongList arranged;
    // Only songs with a missing or blank album title are carried over from the old list; the
    // others come from the albums themselves.
    for (const auto& song : songs()) {
        const auto albumTitle = song->albumTitle();
        if (!albumTitle || VeskKitCore::isBlank(*albumTitle))
            arranged.push_back(song);
    }
    for (const auto& album : ordered) {
        const SongList albumSongs = album->songs();
        arranged.insert(arranged.end(), albumSongs.begin(), albumSongs.end());
    }
    // Both lists are replaced only after they are complete, as the loops above still read the old
    // songs.
    setAlbums(std::move(ordered));
    setSongs(std::move(arranged));
}

} // namespace Tolva
