/*
 * Creates the tables of running song counts and assembles, from shared SQL pieces, the triggers
 * that maintain them. An empty library gets unconditional triggers at once. One that already has
 * songs gets triggers limited to the rowids already counted, while fillNext works through the rest
 * in slices and swaps in the unconditional triggers with the last one. Insert, delete and update
 * use the same value expressions, so what one adds another can take away.
 */
#include "TolvaKernel/LibraryDatabase/SongTallySchema.h"

#include "TolvaKernel/LibraryDatabase/RowidSlices.h"
#include "TolvaKernel/LibraryDatabase/SongTallyValues.h"

#include <string>

namespace Tolva {

namespace {

using SongTallyValues::Tally;
using SongTallyValues::tallies;

// This number is stored in song_tallies and is part of the trigger names, so renumbering a kind
// would orphan the rows and triggers of existing files.
std::string kindOf(const Tally& tally)
{
    return std::to_string(int(tally.kind));
}

// A new value starts at 1 and a known one goes up, say from 2 to 3. NULL values are not counted.
// The WHERE also keeps SQLite from reading the ON of ON CONFLICT as a join condition of the
// SELECT.
std::string counted(const Tally& tally, const std::string& row)
{
    return "    INSERT INTO song_tallies (kind, value, songs) SELECT " + kindOf(tally) + ", value, 1 FROM (SELECT " +
           tally.value(row) + " AS value) WHERE value IS NOT NULL ON CONFLICT (kind, value) DO UPDATE SET songs = songs + 1;\n";
}

// The row goes with its last song.
std::string uncounted(const Tally& tally, const std::string& row)
{
    // The DELETE must come first: with 2 songs, updating first would leave 1 and the DELETE would
    // then drop a value still in use. A NULL value equals nothing, so neither statement touches a
    // row, matching what counted skips.
    const std::string match = " WHERE kind = " + kindOf(tally) + " AND value = (" + tally.value(row) + ")";
    return "    DELETE FROM song_tallies" + match + " AND songs = 1;\n    UPDATE song_tallies SET songs = songs - 1" +
           match + ";\n";
}

// `row` is the prefix "NEW." or "OLD.". A NULL file size counts as 0, since adding NULL would make
// the whole sum NULL.
std::string sums(const std::string& sign, const std::string& row)
{
    return "songs = songs " + sign + " 1, seconds = seconds " + sign + " " + row + "playback_duration, bytes = bytes " +
           sign + " COALESCE(" + row + "file_size, 0)";
}

// While the tallies are filled, the triggers count only the songs the fill has passed: it counts the
// others when it reaches them, as they are then.
std::string passed(const std::string& row)
{
    return row + "rowid <= (SELECT filled_to FROM " + SongTallyFill::table + ")";
}

std::string triggerName(const Tally& tally)
{
    return "trg_songs_tallies_update_" + kindOf(tally);
}

// One insert and one delete trigger serve all tallies, while each tally has an update trigger on
// its own columns. With `filling`, each trigger also requires the song's rowid to be passed.
void createTriggers(SQLite::Database& db, bool filling)
{
    const auto when = [&](const std::string& row) { return filling ? " WHEN " + passed(row) : std::string(); };
    const auto andPassed = [&](const std::string& row) { return filling ? " AND " + passed(row) : std::string(); };
    std::string insert = "CREATE TRIGGER trg_songs_tallies_insert AFTER INSERT ON songs" + when("NEW.") +
                         " BEGIN\n    UPDATE song_sums SET " + sums("+", "NEW.") + ";\n";
    std::string remove = "CREATE TRIGGER trg_songs_tallies_delete AFTER DELETE ON songs" + when("OLD.") +
                         " BEGIN\n    UPDATE song_sums SET " + sums("-", "OLD.") + ";\n";
    for (const Tally& tally : tallies) {
        insert += counted(tally, "NEW.");
        remove += uncounted(tally, "OLD.");
        std::string columns;
        std::string changed;
        for (const char* column : tally.columns) {
            columns += std::string(columns.empty() ? "" : ", ") + column;
            // UPDATE OF fires even when a column is assigned the value it had, as SongRecord's
            // update statement can do, so the values are compared. IS NOT treats NULL as a value:
            // a change from NULL to a text counts, where <> would yield NULL and miss it.
            changed += std::string(changed.empty() ? "" : " OR ") + "NEW." + column + " IS NOT OLD." + column;
        }
        // AND binds tighter than OR, so without the parentheses the passed test would apply to the
        // last column only.
        if (filling)
            changed = "(" + changed + ")" + andPassed("OLD.");
        db.exec("CREATE TRIGGER " + triggerName(tally) + " AFTER UPDATE OF " + columns + " ON songs WHEN " + changed +
                " BEGIN\n" + uncounted(tally, "OLD.") + counted(tally, "NEW.") + "END;");
    }
    db.exec(insert + "END;");
    db.exec(remove + "END;");
    // The number of songs stays as it is; only the difference is added. A duration going from 200
    // to 180 lowers the seconds by 20.
    db.exec("CREATE TRIGGER trg_songs_sums_update AFTER UPDATE OF playback_duration, file_size ON songs WHEN " +
            std::string(filling ? "(" : "") +
            "NEW.playback_duration IS NOT OLD.playback_duration OR NEW.file_size IS NOT OLD.file_size" +
            std::string(filling ? ")" : "") + andPassed("OLD.") +
            " BEGIN\n"
            "    UPDATE song_sums SET seconds = seconds - OLD.playback_duration + NEW.playback_duration, "
            "bytes = bytes - COALESCE(OLD.file_size, 0) + COALESCE(NEW.file_size, 0);\nEND;");
}

// Has no IF EXISTS, so it fails unless createTriggers ran before; the names here must match the
// ones created there.
void dropTriggers(SQLite::Database& db)
{
    for (const Tally& tally : tallies)
        db.exec("DROP TRIGGER " + triggerName(tally));
    db.exec("DROP TRIGGER trg_songs_tallies_insert; DROP TRIGGER trg_songs_tallies_delete; DROP TRIGGER trg_songs_sums_update;");
}

} // namespace

namespace LibrarySchema {

void songTallies(SQLite::Database& db)
{
    // `value` has no declared type, so SQLite keeps numbers and texts as given. The row of zeros
    // is needed because the triggers only update song_sums and never insert into it.
    db.exec("CREATE TABLE song_tallies (kind INTEGER NOT NULL, value NOT NULL, songs INTEGER NOT NULL, "
            "PRIMARY KEY (kind, value)) WITHOUT ROWID;"
            "CREATE TABLE song_sums (songs INTEGER NOT NULL, seconds REAL NOT NULL, bytes INTEGER NOT NULL);"
            "INSERT INTO song_sums (songs, seconds, bytes) VALUES (0, 0, 0);");
    // Counting a large library's songs here would hold up its open by seconds: they are counted after
    // it is ready, in slices (see SongTallyFill).
    const bool hasSongs = db.execAndGet("SELECT EXISTS (SELECT 1 FROM songs)").getInt() != 0;
    if (hasSongs)
        RowidSlices::noteEverySong(db, SongTallyFill::table);
    createTriggers(db, hasSongs);
}

} // namespace LibrarySchema

namespace SongTallyFill {

bool pending(SQLite::Database& db)
{
    return RowidSlices::pending(db, table);
}

// The slice's counts and the note of how far the fill got must be committed together; otherwise an
// interrupted fill could count songs twice or pass over them.
bool fillNext(SQLite::Database& db, int rows)
{
    return RowidSlices::doNext(db, table, rows, [&](const RowidSlices::Slice& slice) {
        SongTallyValues::Counts counts;
        counts.countSongs(db, slice.after, slice.through);
        counts.store(db);
        if (slice.last) {
            // Every song is counted: the triggers count every song from now on, as a new library's do.
            dropTriggers(db);
            createTriggers(db, false);
        }
    });
}

} // namespace SongTallyFill
} // namespace Tolva
