/*
 * Works through the songs in rowid order, a slice at a time, keeping its progress in a one-row
 * table whose existence means work is left. No transaction is opened here, so a caller that needs
 * the work and its progress saved together must hold one.
 */
#include "TolvaKernel/LibraryDatabase/RowidSlices.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <SQLiteCpp/Statement.h>

#include <QElapsedTimer>

#include <limits>

namespace Tolva::RowidSlices {

void noteEverySong(SQLite::Database& db, const std::string& table)
{
    db.exec("CREATE TABLE " + table + " (filled_to INTEGER NOT NULL)");
    SQLite::Statement start(db, "INSERT INTO " + table + " (filled_to) VALUES (?)");
    // The lowest possible value makes the first slice start before the existing songs.
    start.bind(1, static_cast<int64_t>(std::numeric_limits<std::int64_t>::min()));
    start.exec();
}

bool pending(SQLite::Database& db, const std::string& table)
{
    return db.tableExists(table);
}

std::int64_t doneThrough(SQLite::Database& db, const std::string& table)
{
    return db.execAndGet("SELECT filled_to FROM " + table).getInt64();
}

Slice next(SQLite::Database& db, const std::string& table, int rows)
{
    Slice slice;
    slice.after = doneThrough(db, table);
    // With rows 500 this skips 499 songs and finds the 500th. If exactly 500 remain it still finds
    // one, so an empty last slice follows.
    SQLite::Statement last(db, "SELECT rowid FROM songs WHERE rowid > ? ORDER BY rowid LIMIT 1 OFFSET ?");
    last.bind(1, static_cast<int64_t>(slice.after));
    last.bind(2, rows - 1);
    slice.last = !last.executeStep();
    // The last slice is open-ended, so it has no upper rowid to miss.
    slice.through = slice.last ? std::numeric_limits<std::int64_t>::max() : last.getColumn(0).getInt64();
    return slice;
}

void done(SQLite::Database& db, const std::string& table, const Slice& slice)
{
    if (slice.last) {
        db.exec("DROP TABLE " + table);
        return;
    }
    SQLite::Statement advance(db, "UPDATE " + table + " SET filled_to = ?");
    advance.bind(1, static_cast<int64_t>(slice.through));
    advance.exec();
}

bool doNext(SQLite::Database& db, const std::string& table, int rows, const std::function<void(const Slice&)>& work)
{
    if (!pending(db, table))
        return false;
    QElapsedTimer timer;
    timer.start();
    const Slice slice = next(db, table, rows);
    work(slice);
    // Reached only if the work did not throw; otherwise the recorded progress stays and the same
    // start is used again.
    done(db, table, slice);
    qCInfo(Log::database).noquote() << QStringLiteral("A slice of songs of %1 done in %2 ms")
                                           .arg(QString::fromStdString(table))
                                           .arg(timer.elapsed());
    return !slice.last;
}

} // namespace Tolva::RowidSlices
