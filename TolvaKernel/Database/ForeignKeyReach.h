#pragma once

#include <SQLiteCpp/Database.h>

#include <set>
#include <string>
#include <utility>

namespace Tolva {

// Notes, while it lives, what the statements prepared on one connection may change, and answers which
// tables' foreign keys those changes could break: a table whose own references were written, and the
// tables referring to one whose keys were changed or rows deleted. Writes that touch no reference and no
// key (a new index, a rewritten derived column) break none, so checking only those tables finds every
// violation they could add without reading the whole database. Only one per connection at a time: it
// holds the connection's authorizer.
class ForeignKeyReach {
public:
    explicit ForeignKeyReach(SQLite::Database& db);
    ~ForeignKeyReach();
    ForeignKeyReach(const ForeignKeyReach&) = delete;
    ForeignKeyReach& operator=(const ForeignKeyReach&) = delete;

    // The tables to check, as the schema stands now; read after the writes.
    std::set<std::string> tablesToCheck() const;

private:
    static int authorize(void* self, int action, const char* first, const char* second, const char*, const char*);
    void note(int action, const char* first, const char* second);

    SQLite::Database& db_;
    // Lower-cased table names.
    std::set<std::string> rowsAdded_;                          // inserts, new or altered tables
    std::set<std::string> rowsRemoved_;                        // deletes, dropped tables
    std::set<std::pair<std::string, std::string>> updated_;    // (table, column)
};

} // namespace Tolva
