/*
 * Copies a song's user fields at the moment of the call and queues either an upsert or a deletion
 * of its row, depending on whether that copy holds any user data. Both kinds of write end in the
 * same handler, which moves the entity cache's version and passes on the outcome.
 */
#include "TolvaCore/Library/Stores/UserMetadataStorage.h"

#include "TolvaCore/Library/Changes/LibraryChangeNotifications.h"
#include "TolvaCore/Library/Changes/LibraryMirror.h"
#include "TolvaCore/Library/Context/LibraryContext.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongNaming.h"

#include "VeskKitCore/Clock.h"

namespace Tolva {

namespace {

// A date in the first year of the common era or before is a placeholder for "never" (older archives
// stored the distant past), not a play.
std::optional<QDateTime> playedDate(const std::optional<QDateTime>& date)
{
    // A placeholder let through would count as user data and keep a row for a song that was never
    // played.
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
    // lastModified is left out on purpose: it is set in every snapshot, so counting it would mean
    // no row is ever deleted.
    return isFavorite || skipWhenShuffling || isHidden || playCount > 0 || skipCount > 0 || dateLastPlayed.has_value();
}

UserMetadataRecord SongUserMetadata::record() const
{
    // The values go by position, and isHidden comes before skipWhenShuffling here, the reverse of
    // their order in SongUserMetadata; swapped flags would still compile.
    return UserMetadataRecord{identifier, isFavorite, isHidden, skipWhenShuffling, playCount, skipCount, dateLastPlayed,
                              lastModified};
}

UserMetadataStorage::UserMetadataStorage(LibraryContext& context, LibraryMirror& mirror, LibraryChangeNotifications& changes)
    : context_(context), mirror_(mirror), changes_(changes)
{
}

void UserMetadataStorage::apply(const SongPtr& song, bool bumpsEntityCacheVersion, WriteCompletion completion)
{
    // Nothing is queued for a null song, and its completion is not called.
    if (!song)
        return;
    // Fields and title are read now, so the queued work does not touch the song, which may change
    // meanwhile.
    const SongUserMetadata snapshot(*song);
    // Runs on the database queue while the library lives.
    const auto finished = [&context = context_, &changes = changes_, bumpsEntityCacheVersion,
                           title = titleOrIdentifier(*song), id = snapshot.identifier,
                           completion = std::move(completion)](const std::optional<LibraryError>& failure) {
        // The version moves before the completion runs, so a completion that looks at the cache
        // finds the new version. A failed write leaves the version alone.
        if (!failure && bumpsEntityCacheVersion)
            context.entityCache().bumpVersion(LibraryEntityCache::Change::userData({id}));
        if (completion)
            completion(failure);
        else if (failure)
            changes.reportWriteFailure(title, *failure);
    };
    // A favorite with no other user data loses its row when the flag is cleared; with a play count
    // of 3 it would be upserted instead.
    if (snapshot.hasUserData()) {
        mirror_.performOnDatabaseQueue(
            QStringLiteral("user_metadata upsert"),
            [record = snapshot.record()](LibraryDatabase& database) { database.userMetadata().saveUserMetadataRecord(record); }, finished);
    } else {
        mirror_.performOnDatabaseQueue(
            QStringLiteral("user_metadata delete"),
            [id = snapshot.identifier](LibraryDatabase& database) { database.userMetadata().deleteUserMetadata(id); }, finished);
    }
}

} // namespace Tolva
