/*
 * Fills the title order keys slice by slice: RowidSlices keeps the progress, DerivedColumnPass
 * rewrites the rows, and keyOf gives reads a matching expression meanwhile.
 */
#include "TolvaKernel/LibraryDatabase/TitleOrderKeyFill.h"

#include "TolvaKernel/LibraryDatabase/DerivedColumnPass.h"
#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"
#include "TolvaKernel/LibraryDatabase/RowidSlices.h"

#include <string>

namespace Tolva::TitleOrderKeyFill {

void noteEverySong(SQLite::Database& db)
{
    if (db.execAndGet("SELECT EXISTS (SELECT 1 FROM songs)").getInt() != 0)
        RowidSlices::noteEverySong(db, table);
}

bool pending(SQLite::Database& db)
{
    return RowidSlices::pending(db, table);
}

bool fillNext(SQLite::Database& db, int rows)
{
    return RowidSlices::doNext(db, table, rows, [&](const RowidSlices::Slice& slice) {
        // The slice excludes its lower bound, hence the + 1: after 100 through 200 rewrites rows
        // 101 to 200.
        DerivedColumnPass::rewriteWhereDiffer(db, {slice.after + 1, slice.through});
    });
}

std::string keyOf(SQLite::Database& db, const std::string& row)
{
    // Once nothing waits, the bare column is enough.
    if (!pending(db))
        return row + "title_order_key";
    return "CASE WHEN " + row + "title_order_key = x'' THEN " + LibrarySchema::titleOrderKeyValue(row) + " ELSE " + row +
           "title_order_key END";
}

} // namespace Tolva::TitleOrderKeyFill
