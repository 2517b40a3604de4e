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

// The tables, their triggers and their rows from the songs there are.
void songTallies(SQLite::Database& db);

} // namespace LibrarySchema
} // namespace Tolva
