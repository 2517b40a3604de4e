/*
 * Writes an album to JSON and builds it back, its songs nested as archived songs of their own. Of
 * the artist only the name is archived; the artist object comes from the library, found by that
 * name.
 */
#include "TolvaCore/Foundation/Archives/ArchivableAlbum.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Foundation/Archives/ArchiveJson.h"
#include "TolvaCore/Foundation/Archives/ArchiveLists.h"
#include "TolvaCore/Foundation/LibraryAccess.h"


namespace Tolva {

namespace {
namespace AlbumKey {
TOLVA_ARCHIVE_KEY(title) TOLVA_ARCHIVE_KEY(artistName) TOLVA_ARCHIVE_KEY(songs)
TOLVA_ARCHIVE_KEY(isCompilation) TOLVA_ARCHIVE_KEY(totalTrackCount) TOLVA_ARCHIVE_KEY(releaseYear)
} // namespace AlbumKey

} // namespace

QJsonObject ArchivableAlbum::toJson() const
{
    QJsonObject object;
    ArchiveJson::insertOptional(object, AlbumKey::title, title());
    ArchiveJson::insertOptional(object, AlbumKey::artistName, artistName());
    object.insert(AlbumKey::songs, ArchiveLists::write<ArchivableSong>(songs()));
    object.insert(AlbumKey::isCompilation, isCompilation());
    object.insert(AlbumKey::totalTrackCount, totalTrackCount());
    ArchiveJson::insertOptional(object, AlbumKey::releaseYear, releaseYear());
    return object;
}

ArchivableAlbumPtr ArchivableAlbum::fromJson(const QJsonObject& object)
{
    auto songs = ArchiveLists::read<SongPtr>(object, AlbumKey::songs, [](const QJsonObject& song) {
        return SongPtr(ArchivableSong::fromJson(song));
    });
    // The song list is the one required part: without it there is no album. A compilation flag
    // that can't be read becomes false and a track count 0, while title, artist name and year may
    // stay empty.
    if (!songs)
        return nullptr;
    return std::make_shared<ArchivableAlbum>(
        ArchiveJson::string(object, AlbumKey::title), ArchiveJson::string(object, AlbumKey::artistName),
        std::move(*songs), ArchiveJson::boolean(object, AlbumKey::isCompilation).value_or(false),
        ArchiveJson::int32(object, AlbumKey::totalTrackCount).value_or(0),
        ArchiveJson::int32(object, AlbumKey::releaseYear));
}

ArtistPtr ArchivableAlbum::artist() const
{
    const auto name = artistName();
    // Asked anew at each call, so the result can change as the library does.
    return name ? LibraryAccess::shared().artistNamed(*name) : nullptr;
}

void ArchivableAlbum::setArtist(const ArtistPtr&)
{
    // The artist is the library's, looked up at every read.
}

ArtistPtr ArchivableAlbum::temporaryArtistObject() const
{
    // Held weakly: null until one is set, and again once nobody else owns the artist. Whoever sets
    // it must keep it alive.
    return readLocked(temporaryArtist_).lock();
}

void ArchivableAlbum::setTemporaryArtistObject(const ArtistPtr& artist)
{
    writeLocked(temporaryArtist_, artist);
}

} // namespace Tolva
