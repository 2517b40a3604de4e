/*
 * Writes songs, their lyrics and their dates added, and deletes songs and playlists, each public
 * method working inside a single access_.write call. saveSongs and replaceAllSongs share
 * saveSongsIn, which turns songs into records, gives them their stored dates if asked, and upserts
 * them. insertNewSongs takes another path, trying a plain insert first and falling back to an
 * upsert for a song already stored. Both paths end in saveLyricsOf. The private helpers that take
 * a database open no write themselves and rely on their caller's.
 */
#include "TolvaKernel/LibraryDatabase/SongWrites.h"

#include "TolvaKernel/LibraryDatabase/DerivedSongColumns.h"
#include "TolvaKernel/LibraryDatabase/LyricsRows.h"
#include "TolvaKernel/LibraryDatabase/RecordUpsert.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Console.h"

#include <QSet>

#include <cmath>

namespace Tolva {

namespace {

// The later steps dereference the pointers unchecked, so the callers run this before opening the
// write, and a list with an empty entry changes nothing.
void requireSongs(const char* operation, const SongList& songs)
{
    for (const SongPtr& song : songs) {
        if (!song)
            throw LibraryDatabaseError(LibraryDatabaseErrorCode::invalidArgument, QString::fromUtf8(operation),
                                       QStringLiteral("the song list holds an empty entry"));
    }
}

} // namespace

// With preservingDateAdded, the stored dates of a song win over those the song object carries.
void SongWrites::saveSongs(const SongList& songs, bool preservingDateAdded)
{
    if (songs.empty())
        return;
    requireSongs("saveSongs", songs);
    access_.write("saveSongs", [&](SQLite::Database& db) { saveSongsIn(db, songs, preservingDateAdded); });
}

void SongWrites::insertNewSongs(const SongList& songs, const std::function<void()>& alongside)
{
    // With no songs there is no write, and alongside is not called either.
    if (songs.empty())
        return;
    requireSongs("insertNewSongs", songs);
    // The rows are written in the transaction itself, never under a savepoint of a caller's: with one
    // open, every page the inserts touch goes to the in-memory sub-journal, which each insert's own
    // statement journal walks as it ends, so a batch would cost the square of its pages.
    access_.write("insertNewSongs", [&](SQLite::Database& db) {
        insertNewSongsIn(db, songs);
        // Runs after the songs and their lyrics, still inside the same write.
        if (alongside)
            alongside();
    });
}

// Makes the table hold exactly the given songs. With a, b and c stored and b and d given, a and c
// are deleted, b is updated in place and d is inserted. An empty list does not return early here,
// as it stands for removing everything.
void SongWrites::replaceAllSongs(const SongList& songs, bool preservingDateAdded, EmptyReplacement empty)
{
    requireSongs("replaceAllSongs", songs);
    access_.write("replaceAllSongs", [&](SQLite::Database& db) {
        QSet<QString> kept;
        kept.reserve(static_cast<qsizetype>(songs.size()));
        for (const SongPtr& song : songs)
            kept.insert(song->identifier());
        std::vector<QString> removed;
        {
            SQLite::Statement stored(db, "SELECT id FROM songs");
            for (QString& id : RowCoding::textColumn(stored)) {
                if (!kept.contains(id))
                    removed.push_back(std::move(id));
            }
        }
        // Tested before the first delete. An empty list against an empty table passes, since
        // nothing would be lost.
        if (songs.empty() && !removed.empty() && empty == EmptyReplacement::refuse) {
            VeskKitCore::printLine(QStringLiteral("SAFEGUARD: replaceAllSongs refused to remove all %1 songs "
                                                  "(empty song list)")
                                       .arg(removed.size()));
            throw LibraryDatabaseError(LibraryDatabaseErrorCode::invalidArgument, QStringLiteral("replaceAllSongs"),
                                       QStringLiteral("an empty song list would remove every song"));
        }
        // The deletes come before the save: a given song may name the file of a song being removed
        // under another id, and would conflict with that row while it is still there.
        DatabaseAccess::forEachIdBatch(removed, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement removal(db, "DELETE FROM songs WHERE id IN (" + placeholders + ")");
            DatabaseAccess::bindTexts(removal, batch);
            removal.exec();
        });
        saveSongsIn(db, songs, preservingDateAdded);
    });
}

// Saves the records as given: stored dates are not looked up, and lyrics are not touched.
void SongWrites::saveSongRecords(const std::vector<SongRecord>& records)
{
    if (records.empty())
        return;
    access_.write("saveSongRecords", [&](SQLite::Database& db) { RecordUpsert<SongRecord>::saveAll(db, records); });
}

void SongWrites::saveSongsIn(SQLite::Database& db, const SongList& songs, bool preservingDateAdded)
{
    std::vector<SongRecord> records;
    records.reserve(songs.size());
    for (const SongPtr& song : songs)
        records.push_back(SongRecord::fromSong(*song));
    if (preservingDateAdded) {
        std::vector<QString> ids;
        ids.reserve(records.size());
        for (const SongRecord& record : records)
            ids.push_back(record.id);
        // Must be read before saveAll, which writes the records' own dates over the stored ones. A
        // song not found here is new and keeps the dates it came with.
        const QHash<QString, ArrivalDates> stored = storedArrivalDates(db, ids);
        for (SongRecord& record : records) {
            if (const auto found = stored.constFind(record.id); found != stored.constEnd()) {
                record.dateAdded = found->added;
                record.dateImported = found->imported;
            }
        }
    }
    RecordUpsert<SongRecord>::saveAll(db, records);
    saveLyricsOf(db, songs);
}

void SongWrites::insertNewSongsIn(SQLite::Database& db, const SongList& songs)
{
    // Any other conflict (a file another song already names) fails the insert as it fails a save.
    static const std::string sql = SongRecord::insertWithDerivedStatement() + " ON CONFLICT (id) DO NOTHING";
    SQLite::Statement insert(db, sql);
    // Built at the first conflict, so a batch of purely new songs does without it.
    std::optional<RecordUpsert<SongRecord>> upsert;
    for (const SongPtr& song : songs) {
        SongRecord record = SongRecord::fromSong(*song);
        const DerivedSongColumns derived = DerivedSongColumns::of(record);
        insert.reset();
        record.bindForInsertWithDerived(insert, derived);
        // exec returns the number of rows changed: 1 for a new song, 0 where the id was taken. An
        // id given twice in one list therefore goes on to the update below the second time,
        // keeping the dates of its first insert.
        if (insert.exec() > 0)
            continue;
        // Stored since the caller looked (a file written again in place, read as if new): changed in
        // place, keeping the dates it first came in.
        const QHash<QString, ArrivalDates> stored = storedArrivalDates(db, {record.id});
        if (const auto found = stored.constFind(record.id); found != stored.constEnd()) {
            record.dateAdded = found->added;
            record.dateImported = found->imported;
        }
        if (!upsert)
            upsert.emplace(db);
        upsert->save(record);
    }
    saveLyricsOf(db, songs);
}

// A song without lyrics of its own leaves its stored row alone, and one without timed lyrics keeps the
// stored timed lyrics: songs built from tags often carry only the plain text.
void SongWrites::saveLyricsOf(SQLite::Database& db, const SongList& songs)
{
    std::optional<RecordUpsert<LyricsRecord>> upsert;
    for (const SongPtr& song : songs) {
        std::optional<QString> plain = song->plainLyrics();
        // An empty text counts as no lyrics, so it cannot wipe a stored text.
        if (plain && plain->isEmpty())
            plain.reset();
        const std::optional<TimedLyrics> timed = song->timedLyrics();
        if (!plain && !timed)
            continue;
        LyricsRecord record(song->identifier(), plain, timed);
        if (!record.timedJSON) {
            if (const auto stored = LyricsRows::fetchLyrics(db, record.songID)) {
                // The stored row has this text already and its timed lyrics would be kept anyway,
                // so the write is spared.
                if (stored->plain == plain)
                    continue;
                // Without this the record would be saved with no timed lyrics.
                record.timedJSON = stored->timedJSON;
            }
        }
        if (!upsert)
            upsert.emplace(db);
        upsert->save(record);
    }
}

// Returns the number of rows changed. The tolerance is in seconds, and ids that are not stored, or
// are stored without a date added, are passed over.
int SongWrites::setDatesAdded(const std::vector<std::pair<QString, QDateTime>>& dates, double tolerance)
{
    if (dates.empty())
        return 0;
    return access_.write("setDatesAdded", [&](SQLite::Database& db) {
        std::vector<QString> ids;
        ids.reserve(dates.size());
        for (const auto& pair : dates)
            ids.push_back(pair.first);
        const QHash<QString, ArrivalDates> stored = storedArrivalDates(db, ids, false);
        SQLite::Statement update(db, "UPDATE songs SET date_added = ? WHERE id = ?");
        int changed = 0;
        for (const auto& [id, date] : dates) {
            const auto found = stored.constFind(id);
            if (found == stored.constEnd())
                continue;
            // Measured in either direction, with the limit itself still counted as equal: at a
            // tolerance of 1.0, a difference of 1000 ms is skipped and one of 1001 ms is written.
            if (std::abs(static_cast<double>(found->added.msecsTo(date))) / 1000.0 <= tolerance)
                continue;
            update.reset();
            RowCoding::bind(update, 1, date);
            RowCoding::bind(update, 2, id);
            changed += update.exec();
        }
        return changed;
    });
}

// Looks the ids up in batches and leaves out those without a stored date added, so a caller must
// expect missing entries.
QHash<QString, SongWrites::ArrivalDates> SongWrites::storedArrivalDates(SQLite::Database& db, const std::vector<QString>& ids,
                                                                        bool withImported)
{
    QHash<QString, ArrivalDates> dates;
    const std::string columns = withImported ? "id, date_added, date_imported" : "id, date_added";
    DatabaseAccess::forEachIdBatch(ids, [&](std::span<const QString> batch, const std::string& placeholders) {
        SQLite::Statement statement(db, "SELECT " + columns + " FROM songs WHERE id IN (" + placeholders + ")");
        DatabaseAccess::bindTexts(statement, batch);
        while (statement.executeStep()) {
            const auto added = RowCoding::optionalDate(statement, 1, "date_added");
            // Column 2 is selected only when withImported is set, so it must not be read
            // otherwise. A missing import date falls back to the date added.
            const auto imported = withImported ? RowCoding::optionalDate(statement, 2, "date_imported") : std::nullopt;
            if (added)
                dates.insert(RowCoding::requiredText(statement, 0, "id"), {*added, imported.value_or(*added)});
        }
    });
    return dates;
}

// Returns the number of rows deleted: an id that is not stored adds nothing, and a repeated one
// counts once.
int SongWrites::deleteSongs(const std::vector<QString>& ids)
{
    if (ids.empty())
        return 0;
    return access_.write("deleteSongs", [&](SQLite::Database& db) {
        int deleted = 0;
        DatabaseAccess::forEachIdBatch(ids, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement removal(db, "DELETE FROM songs WHERE id IN (" + placeholders + ")");
            DatabaseAccess::bindTexts(removal, batch);
            deleted += removal.exec();
        });
        return deleted;
    });
}

// Returns the number of rows deleted. A row whose flag is NULL stays, as the comparison is not
// true for it.
int SongWrites::deleteSystemLibrarySongs()
{
    return access_.write("deleteSystemLibrarySongs",
                 [](SQLite::Database& db) { return db.exec("DELETE FROM songs WHERE is_system_library_item != 0"); });
}

// Empties the table without the refusal that replaceAllSongs can make.
void SongWrites::deleteAllSongs()
{
    access_.write("deleteAllSongs", [](SQLite::Database& db) { db.exec("DELETE FROM songs"); });
}

void SongWrites::deleteAllPlaylists()
{
    access_.write("deleteAllPlaylists", [](SQLite::Database& db) {
        // Emptied before playlists, in the same write, so that no entry is left behind by a
        // playlist already gone.
        db.exec("DELETE FROM playlist_songs");
        db.exec("DELETE FROM playlists");
    });
}

} // namespace Tolva
