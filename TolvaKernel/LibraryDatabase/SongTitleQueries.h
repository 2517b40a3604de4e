#pragma once

#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace SQLite {
class Database;
}

namespace Tolva {

// A song as the in-memory title search keeps it: its row, its title folded as the database folds it
// for search (`searchable_string`, empty for none), its identifier, and a fingerprint of its album and
// artist columns, so that a change can tell whether the album and artist lists could have moved.
struct SongTitleRow {
    std::int64_t rowid = 0;
    QString foldedTitle;
    QString identifier;
    std::size_t grouping = 0;
    bool operator==(const SongTitleRow& other) const = default;
};

// The reads the title search is made from: seven columns of the songs table, no song object. Each runs
// inside a read on the caller's thread; a row without identifier fails it (LibraryDatabaseError,
// decodingFailed), and SQLite's failures throw SQLite::Exception.
namespace SongTitleQueries {

// Every stored song in row order, handed over one at a time so that the caller need not hold them all.
void forEachRow(SQLite::Database& db, const std::function<void(SongTitleRow&& row)>& take);
// The stored rows of these songs, in row order; those gone are left out.
std::vector<SongTitleRow> rowsOf(SQLite::Database& db, const QSet<QString>& identifiers);

} // namespace SongTitleQueries
} // namespace Tolva
