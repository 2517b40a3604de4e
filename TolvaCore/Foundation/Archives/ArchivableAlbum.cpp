#include "TolvaCore/Foundation/Archives/ArchivableAlbum.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Foundation/Archives/ArchiveJson.h"
#include "TolvaCore/Foundation/Archives/ArchiveLists.h"
#include "TolvaCore/Foundation/LibraryAccess.h"


namespace Tolva {

namespace {
namespace Key {
TOLVA_ARCHIVE_KEY(title) TOLVA_ARCHIVE_KEY(artistName) TOLVA_ARCHIVE_KEY(songs)
TOLVA_ARCHIVE_KEY(isCompilation) TOLVA_ARCHIVE_KEY(totalTrackCount) TOLVA_ARCHIVE_KEY(releaseYear)
} // namespace Key

} // namespace

QJsonObject ArchivableAlbum::toJson() const
{
    QJsonObject object;
    ArchiveJson::insertOptional(object, Key::title, title());
    ArchiveJson::insertOptional(object, Key::artistName, artistName());
    object.insert(Key::songs, ArchiveLists::write<ArchivableSong>(songs()));
    object.insert(Key::isCompilation, isCompilation());
    object.insert(Key::totalTrackCount, totalTrackCount());
    ArchiveJson::insertOptional(object, Key::releaseYear, releaseYear());
    return object;
}

ArchivableAlbumPtr ArchivableAlbum::fromJson(const QJsonObject& object)
{
    auto songs = ArchiveLists::read<SongPtr>(object, Key::songs, [](const QJsonObject& song) {
        return SongPtr(ArchivableSong::fromJson(song));
    });
    if (!songs)
        return nullptr;
    return std::make_shared<ArchivableAlbum>(
        ArchiveJson::string(object, Key::title), ArchiveJson::string(object, Key::artistName), std::move(*songs),
        ArchiveJson::boolean(object, Key::isCompilation).value_or(false),
        ArchiveJson::int32(object, Key::totalTrackCount).value_or(0), ArchiveJson::int32(object, Key::releaseYear));
}

ArtistPtr ArchivableAlbum::artist() const
{
    const auto name = artistName();
    return name ? LibraryAccess::shared().artistNamed(*name) : nullptr;
}

void ArchivableAlbum::setArtist(const ArtistPtr&)
{
    // The artist is the library's, looked up at every read.
}

ArtistPtr ArchivableAlbum::temporaryArtistObject() const
{
    return readLocked(temporaryArtist_).lock();
}

void ArchivableAlbum::setTemporaryArtistObject(const ArtistPtr& artist)
{
    writeLocked(temporaryArtist_, artist);
}

} // namespace Tolva
