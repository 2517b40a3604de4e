#pragma once

#include <SQLiteCpp/Database.h>

#include <string>

namespace Tolva::TitleOrderKeyFill {

// A library that had songs when the title order keys were added gets them after it is ready, a slice of
// songs in rowid order per write: computing and storing a million keys held up its open by seconds.
// Until a song's turn its key is empty (every write of its texts stores one meanwhile), and a read takes
// the key from its texts instead, so that every listing answers as it will once the keys are stored. The
// same pass brings the searchable and sortable titles to the language in use. The table of the fill
// notes the last rowid done; an open cut short goes on where it stopped.

inline constexpr const char* table = "title_order_key_fill";
// Songs done per write: a few hundred milliseconds, a few megabytes of log.
inline constexpr int sliceRows = 16'384;

// Notes that every song of the table waits for its key, when there are songs.
void noteEverySong(SQLite::Database& db);
bool pending(SQLite::Database& db);
// Stores the next slice's keys inside the caller's write transaction; the last drops the note. Answers
// whether songs still wait.
bool fillNext(SQLite::Database& db, int rows = sliceRows);
// The title order key of a song of `row` ("s." or "" over songs) as a read takes it: the stored key, or
// while keys wait, the one its texts give where none is stored.
std::string keyOf(SQLite::Database& db, const std::string& row = std::string());

} // namespace Tolva::TitleOrderKeyFill
