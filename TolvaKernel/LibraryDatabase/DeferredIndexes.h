#pragma once

#include <SQLiteCpp/Database.h>

#include <string>

namespace Tolva::DeferredIndexes {

// Indexes only make statements faster: every statement answers the same with or without them. Building
// or dropping one over a large library's rows would hold up its open by seconds each, so one over rows
// already there is noted instead and built or dropped after the library is ready, one at a time, each in
// a transaction of its own. The note lives in the file: an open or a build cut short leaves it, and the
// next launch does what it says. A uniqueness index is never deferred, as its constraint would go
// unchecked.

// The table of the notes; it exists only while one is noted.
inline constexpr const char* notesTable = "deferred_index_builds";

// An index's name, the table it indexes and the whole CREATE INDEX statement that makes it.
struct Definition {
    std::string name;
    std::string table;
    std::string sql;
};

// Creates the index now when its table has no rows, else notes it; nothing when it exists or is noted.
void create(SQLite::Database& db, const Definition& index);
// Forgets a note to build the index; drops the index now when its table has no rows, else notes that.
void drop(SQLite::Database& db, const std::string& name);
// Whether an index waits to be built or dropped.
bool pending(SQLite::Database& db);
// Builds or drops the first noted index and forgets its note (the last note takes the table with it),
// inside the caller's write transaction. Answers whether another waits.
bool buildNext(SQLite::Database& db);

} // namespace Tolva::DeferredIndexes
