/*
 * Turns the playlists in memory into rows with their song identifiers on the calling thread, then
 * queues one job that replaces the stored rows of the "user" type with them. The job works on that
 * copy alone and never reaches back to the playlist objects.
 */
#include "TolvaCore/Library/Stores/PlaylistMetadataStorage.h"

#include "TolvaCore/Library/Changes/LibraryMirror.h"
#include "TolvaCore/Library/Context/LibraryContext.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"

#include <QHash>
#include <QSet>

namespace Tolva {

namespace {
// Written into each row and also passed as the type to replace; the two must stay equal, or a save
// would replace other rows than those it writes.
const QString userType = QStringLiteral("user");
}

PlaylistMetadataStorage::PlaylistMetadataStorage(LibraryContext& context, LibraryMirror& mirror)
    : context_(context), mirror_(mirror)
{
}

std::vector<PlaylistMetadataStorage::StoredPlaylist> PlaylistMetadataStorage::storedForm(const PlaylistList& userPlaylists,
                                                                                         const QDateTime& lastModified)
{
    std::vector<StoredPlaylist> stored;
    stored.reserve(userPlaylists.size());
    QSet<QString> seen;
    for (const PlaylistPtr& entry : userPlaylists) {
        // A null entry fails the cast too and is skipped like one of another type.
        const auto playlist = std::dynamic_pointer_cast<UserPlaylist>(entry);
        if (!playlist)
            continue;
        const QString id = playlist->uuid();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        // The position counts the rows kept so far, not the place in the list, so skipped entries
        // leave no gaps: user playlist A, an entry of another type, user playlist B, then A again
        // give A 0 and B 1. A missing name is stored as an empty string.
        PlaylistRecord record{.id = id,
                              .name = playlist->name().value_or(QString()),
                              .type = userType,
                              .sortField = static_cast<qint64>(playlist->sortField()),
                              .sortDirection = static_cast<qint64>(playlist->sortDirection()),
                              .lastModified = lastModified,
                              .orderIndex = static_cast<qint64>(stored.size()),
                              .playsShuffled = playlist->playsShuffled(),
                              .viewMode = playlist->viewMode()};
        std::vector<QString> songIDs;
        const SongList songs = playlist->resolvedSongs();
        songIDs.reserve(songs.size());
        for (const SongPtr& song : songs)
            songIDs.push_back(song->identifier());
        stored.emplace_back(std::move(record), std::move(songIDs));
    }
    return stored;
}

void PlaylistMetadataStorage::save(const PlaylistList& userPlaylists)
{
    if (!context_.userPlaylistsLoaded())
        return;
    // The capture is evaluated here, before queuing, so later edits to the playlists do not reach
    // this write, and the rows of one save share one modification time.
    mirror_.performOnDatabaseQueue(
        QStringLiteral("playlists"),
        [stored = storedForm(userPlaylists, VeskKitCore::Clock::current().now())](LibraryDatabase& database) {
            std::vector<PlaylistRecord> records;
            QHash<QString, std::vector<QString>> songIDs;
            records.reserve(stored.size());
            // The song lists are keyed by playlist identifier, and a second insert under one key
            // would replace the first; this relies on storedForm having dropped repeated
            // identifiers.
            for (const auto& [record, ids] : stored) {
                records.push_back(record);
                songIDs.insert(record.id, ids);
            }
            database.playlists().replacePlaylists(userType, records, songIDs);
        });
}

} // namespace Tolva
