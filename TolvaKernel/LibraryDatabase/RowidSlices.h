#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Tolva::RowidSlices {

// Work over every song done after the open, a slice of songs in rowid order per write. Its note is a
// table of one row, the last rowid done, that exists while songs wait: it is in the file, so an open
// cut short goes on where the last slice stopped.

// The songs of one slice: rowids in (after, through]; `last` when no song after it waits.
struct Slice {
    std::int64_t after = 0;
    std::int64_t through = 0;
    bool last = false;
};

// Notes that every song waits.
void noteEverySong(SQLite::Database& db, const std::string& table);
bool pending(SQLite::Database& db, const std::string& table);
// The rowid up to which the songs are done.
std::int64_t doneThrough(SQLite::Database& db, const std::string& table);
// The next `rows` songs that wait.
Slice next(SQLite::Database& db, const std::string& table, int rows);
// Notes the slice done, forgetting the note after the last.
void done(SQLite::Database& db, const std::string& table, const Slice& slice);
// Does the next slice by `work` and notes it done, inside the caller's write transaction; nothing when
// no song waits. Answers whether songs still wait.
bool doNext(SQLite::Database& db, const std::string& table, int rows, const std::function<void(const Slice&)>& work);

} // namespace Tolva::RowidSlices
