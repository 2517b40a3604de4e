/*
 * Stores plays and listening sessions in the library through the database queue. A play of a
 * stored song is written first, and the song in memory takes its values from the written row
 * afterwards, so memory never runs ahead of the database. Other songs are counted in memory only.
 */
#include "TolvaCore/Library/Library.h"

#include "TolvaCore/Library/Entities/DatabaseSong.h"
#include "TolvaModel/Entities/SongNaming.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva {

void Library::recordPlay(const SongPtr& song, const QDateTime& playedAt)
{
    // A null song is ignored. A song that is no DatabaseSong has no row to write, so its count and
    // date change directly.
    if (!song)
        return;
    const auto stored = std::dynamic_pointer_cast<DatabaseSong>(song);
    if (!stored) {
        song->setPlayCount(song->playCount() + 1);
        song->setDateLastPlayed(playedAt);
        return;
    }
    // Filled on the database queue by the write, read there by its completion.
    auto row = std::make_shared<std::optional<UserMetadataRecord>>();
    // The completion holds the song and the library weakly, so a pending write keeps neither
    // alive. The title is taken now, because a failure must be reportable even when the song is
    // gone by then.
    mirror_.performOnDatabaseQueue(
        QStringLiteral("record play"),
        [row, id = stored->storedIdentifier(), playedAt](LibraryDatabase& database) {
            *row = database.userMetadata().recordPlay(id, playedAt, VeskKitCore::Clock::current().now());
        },
        [row, weakSong = std::weak_ptr<DatabaseSong>(stored), weakLibrary = weak_from_this(),
         title = titleOrIdentifier(*song)](const std::optional<LibraryError>& failure) {
            const auto library = weakLibrary.lock();
            if (!library)
                return;
            // On failure the song keeps its old count and date, as the write did not take place.
            if (failure) {
                library->changes().reportWriteFailure(title, *failure);
                return;
            }
            const auto played = weakSong.lock();
            if (!played || !*row)
                return;
            played->takeRecordedPlay(**row);
            library->mutations().didModifySong(played, LibraryEntityModificationReason::playbackCount);
        });
}

void Library::recordListening(const PlayEvent& event, const QDateTime& day)
{
    // Both writes share one transaction, so the library never holds a play event without its
    // listening time.
    mirror_.performOnDatabaseQueue(
        QStringLiteral("record listening"),
        [event, day](LibraryDatabase& database) {
            // The inner writes become savepoints of this one transaction.
            database.write("recordListening", [&](SQLite::Database&) {
                database.playEvents().insertPlayEvent(event);
                database.playEvents().addListeningTime(event.listenDuration, event.songIdentifier, day);
            });
        },
        [song = event.songIdentifier](const std::optional<LibraryError>& failure) {
            // The history and the totals keep the session in their own files either way.
            if (failure)
                qCWarning(Log::history).noquote() << "The listening session of" << song
                                                  << "was not stored in the library:" << failure->what();
        });
}

} // namespace Tolva
