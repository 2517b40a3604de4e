#pragma once

#include <SQLiteCpp/Database.h>

namespace Tolva {

// What the library's counts tally per distinct value, a row of song_tallies per value with the number
// of its songs: a value is counted while some song has it. Triggers on songs keep the rows and the one
// row of song_sums (songs, seconds, bytes) in step with every write, inside the writing transaction.
enum class SongTally {
    genre = 0,
    composer = 1,
    year = 2,
    // The album keys of albums not compilations, and the lower-cased titles of compilations: their keys
    // take the various-artists text of the language read in, which is joined only when counted.
    albumKey = 3,
    compilationTitle = 4,
    listedArtist = 5,
};

namespace LibrarySchema {

// The tables and their triggers; a library with songs has them counted later (see SongTallyFill).
void songTallies(SQLite::Database& db);

} // namespace LibrarySchema

// The tallies of a library that had songs when they were added are filled after it is ready, a slice of
// songs in rowid order per write, so that no write holds the library for long or grows the log by much.
// The table of the fill notes the last rowid counted; the triggers count only the songs up to it, the
// fill those after it. The note is in the file: an open cut short goes on where it stopped.
namespace SongTallyFill {

inline constexpr const char* table = "song_tally_fill";
// Songs counted per write: a few hundred milliseconds at most.
inline constexpr int sliceRows = 65'536;

// Whether songs wait to be counted; until then the tallies hold only the songs counted.
bool pending(SQLite::Database& db);
// Counts the next slice inside the caller's write transaction; the last one puts the triggers in their
// lasting shape and drops the note. Answers whether songs still wait.
bool fillNext(SQLite::Database& db, int rows = sliceRows);

} // namespace SongTallyFill
} // namespace Tolva
