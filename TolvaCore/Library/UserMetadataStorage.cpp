/*
 * Stores a song's user data in the library's database, or deletes the stored row when there is
 * nothing worth keeping. `apply` first copies the song's values into a snapshot, and the work it
 * hands to the database queue carries only those copies, so it doesn't go back to the song.
 */
#include "TolvaCore/Library/UserMetadataStorage.h"

#include "TolvaCore/Library/Library.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"

namespace Tolva {

namespace {

// A date in the first year of the common era or before is a placeholder for "never" (older archives
// stored the distant past), not a play.
std::optional<QDateTime> playedDate(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid() || date->date().year() <= 1)
        return std::nullopt;
    return date;
}

} // namespace

SongUserMetadata::SongUserMetadata(const Song& song)
    : identifier(song.identifier()), title(song.title()), albumArtistName(song.albumArtistName()),
      albumTitle(song.albumTitle()), trackNumber(song.albumTrackNumber()), isFavorite(song.isFavorite()),
      skipWhenShuffling(song.skipWhenShuffling()), isHidden(song.isHidden()), playCount(song.playCount()),
      skipCount(song.skipCount()), dateLastPlayed(playedDate(song.dateLastPlayed())),
      lastModified(VeskKitCore::Clock::current().now())
{
}

bool SongUserMetadata::hasUserData() const
{
    // `lastModified` doesn't count: each snapshot sets it to the current time, so with it no song
    // would ever be without user data.
    return isFavorite || skipWhenShuffling || isHidden || playCount > 0 || skipCount > 0 || dateLastPlayed.has_value();
}

UserMetadataRecord SongUserMetadata::record() const
{
    return UserMetadataRecord{identifier, isFavorite, isHidden, skipWhenShuffling, playCount, skipCount, dateLastPlayed,
                              lastModified};
}

UserMetadataStorage& UserMetadataStorage::shared()
{
    static UserMetadataStorage storage;
    return storage;
}

void UserMetadataStorage::apply(const SongPtr& song, bool bumpsEntityCacheVersion)
{
    const auto library = Library::sharedPointer();
    // Without a song or a database, or while a restore waits for its restart, the call returns and
    // nothing is written.
    if (!song || !library || library->isAwaitingRestoreRestart() || !library->database())
        return;
    const SongUserMetadata snapshot(*song);
    // Called after the write, so the version moves once the row is changed, and a write that
    // throws leaves it alone. The weak pointer keeps waiting work from holding the library alive.
    const auto afterWrite = [weak = std::weak_ptr<Library>(library), bumpsEntityCacheVersion] {
        if (const auto library = weak.lock(); library && bumpsEntityCacheVersion)
            library->entityCache().bumpVersion();
    };
    // A song whose like is taken back is deleted if that was all it had; with 3 plays left it is
    // saved again.
    if (snapshot.hasUserData()) {
        library->performOnDatabaseQueue(QStringLiteral("user_metadata upsert"),
                                        [record = snapshot.record(), afterWrite](LibraryDatabase& database) {
                                            database.saveUserMetadataRecord(record);
                                            afterWrite();
                                        });
    } else {
        library->performOnDatabaseQueue(QStringLiteral("user_metadata delete"),
                                        [id = snapshot.identifier, afterWrite](LibraryDatabase& database) {
                                            database.deleteUserMetadata(id);
                                            afterWrite();
                                        });
    }
}

} // namespace Tolva
