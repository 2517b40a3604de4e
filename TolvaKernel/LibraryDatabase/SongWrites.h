#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QHash>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

// Song saves, replacements and deletions. A save changes a stored row in place (update-or-insert on
// `id`), so the song keeps its user data, lyrics, play history and playlist entries.
class SongWrites {
public:
    explicit SongWrites(DatabaseAccess& access) : access_(access) {}

    // Whether replaceAllSongs may empty a library that holds songs.
    enum class EmptyReplacement { refuse, allow };

    // Saves the songs (with their lyrics) in list order. With `preservingDateAdded`, a song already
    // stored keeps the dates it first entered the library (added and imported): a tag edit or a re-read of
    // its file changes what the song is, not when it came in. Nothing happens for an empty list.
    void saveSongs(const SongList& songs, bool preservingDateAdded);

    // Saves songs the caller knows are not stored yet (with their lyrics), in list order: each row is
    // written by one insert bound by position. A song stored meanwhile under the same identifier is
    // saved in place keeping its stored dates added and imported, as saveSongs(songs, true) does.
    // Nothing happens for an empty list. `alongside`, when given, runs in the same transaction after the
    // rows; a throw from it takes them back too.
    void insertNewSongs(const SongList& songs, const std::function<void()>& alongside = {});

    // Makes the stored songs exactly these: deletes every other row (and, by cascade, its dependent
    // rows) in batches of `idBatchSize`, then saves the songs as saveSongs does. An empty list would
    // empty the library: unless `empty` allows it, that is refused with a "SAFEGUARD:" line and
    // LibraryDatabaseError(invalidArgument) before anything is written.
    void replaceAllSongs(const SongList& songs, bool preservingDateAdded,
                         EmptyReplacement empty = EmptyReplacement::refuse);

    // Saves the records in list order by update-or-insert on `id`; all or none.
    void saveSongRecords(const std::vector<SongRecord>& records);

    // Sets the stored date added of each listed song whose stored date differs from the given one by
    // more than `tolerance` seconds; answers the number of rows changed.
    int setDatesAdded(const std::vector<std::pair<QString, QDateTime>>& dates, double tolerance);

    // Deletions answer the number of songs removed; each song's dependent rows go with it.
    int deleteSongs(const std::vector<QString>& ids);
    int deleteSystemLibrarySongs();
    void deleteAllSongs();
    void deleteAllPlaylists();

    // When a stored song first entered the library.
    struct ArrivalDates {
        QDateTime added;
        QDateTime imported;
    };
    // The stored arrival dates of the listed songs, read in batches inside a transaction the caller holds;
    // without `withImported` only the dates added are read (and stand for both).
    static QHash<QString, ArrivalDates> storedArrivalDates(SQLite::Database& db, const std::vector<QString>& ids,
                                                           bool withImported = true);

private:
    DatabaseAccess& access_;

    static void saveSongsIn(SQLite::Database& db, const SongList& songs, bool preservingDateAdded);
    static void insertNewSongsIn(SQLite::Database& db, const SongList& songs);
    static void saveLyricsOf(SQLite::Database& db, const SongList& songs);
};

} // namespace Tolva
