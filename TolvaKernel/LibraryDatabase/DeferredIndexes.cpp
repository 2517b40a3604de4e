/*
 * Creates and drops indexes at once on empty tables and otherwise leaves a note in the database
 * file, which buildNext works off one per call. A note holds the finished SQL statement and
 * whether it drops, so working it off needs no index definition. The notes table is made with the
 * first note and removed with the last, and pending() answers from it.
 */
#include "TolvaKernel/LibraryDatabase/DeferredIndexes.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <SQLiteCpp/Statement.h>

#include <QElapsedTimer>

namespace Tolva::DeferredIndexes {

namespace {

bool indexExists(SQLite::Database& db, const std::string& name)
{
    SQLite::Statement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    query.bind(1, name);
    return query.executeStep();
}

bool hasRows(SQLite::Database& db, const std::string& table)
{
    return db.execAndGet("SELECT EXISTS (SELECT 1 FROM \"" + table + "\")").getInt() != 0;
}

void note(SQLite::Database& db, const std::string& name, const std::string& sql, bool drops)
{
    db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + notesTable +
            " (seq INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, sql TEXT NOT NULL, drops INTEGER NOT NULL)");
    // Names are unique and a second note for one is ignored, so the first stands. That is why
    // drop() forgets before it notes: a waiting build note would otherwise keep the drop note out.
    SQLite::Statement insert(db, std::string("INSERT OR IGNORE INTO ") + notesTable +
                                     " (name, sql, drops) VALUES (?, ?, ?)");
    insert.bind(1, name);
    insert.bind(2, sql);
    insert.bind(3, drops ? 1 : 0);
    insert.exec();
}

// Forgets the note about `name`, and the table with the last note.
void forget(SQLite::Database& db, const std::string& name)
{
    if (!db.tableExists(notesTable))
        return;
    SQLite::Statement remove(db, std::string("DELETE FROM ") + notesTable + " WHERE name = ?");
    remove.bind(1, name);
    remove.exec();
    if (!pending(db))
        db.exec(std::string("DROP TABLE ") + notesTable);
}

} // namespace

void create(SQLite::Database& db, const Definition& index)
{
    if (indexExists(db, index.name))
        return;
    if (hasRows(db, index.table))
        note(db, index.name, index.sql, false);
    else
        db.exec(index.sql);
}

void drop(SQLite::Database& db, const std::string& name)
{
    forget(db, name);
    SQLite::Statement tableOf(db, "SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?");
    tableOf.bind(1, name);
    if (!tableOf.executeStep())
        return;
    const std::string table = tableOf.getColumn(0).getString();
    // SQLite refuses to drop an index while the same connection still has a read statement open,
    // so the name is copied out and the query reset first.
    tableOf.reset();
    const std::string sql = "DROP INDEX \"" + name + "\"";
    if (hasRows(db, table))
        note(db, name, sql, true);
    else
        db.exec(sql);
}

bool pending(SQLite::Database& db)
{
    return db.tableExists(notesTable) &&
           db.execAndGet(std::string("SELECT EXISTS (SELECT 1 FROM ") + notesTable + ")").getInt() != 0;
}

bool buildNext(SQLite::Database& db)
{
    if (!db.tableExists(notesTable))
        return false;
    SQLite::Statement next(db, std::string("SELECT name, sql, drops FROM ") + notesTable + " ORDER BY seq LIMIT 1");
    if (next.executeStep()) {
        const std::string name = next.getColumn(0).getString();
        const std::string sql = next.getColumn(1).getString();
        const bool drops = next.getColumn(2).getInt() != 0;
        // The three values are copied before this reset, which ends the read so that a DROP INDEX
        // can run and the notes table can go.
        next.reset();
        QElapsedTimer timer;
        timer.start();
        // Runs only when work is left: a build note needs the index absent (false == false), a
        // drop note needs it present (true == true). Otherwise the note is just forgotten.
        if (indexExists(db, name) == drops)
            db.exec(sql);
        forget(db, name);
        qCInfo(Log::database).noquote() << QStringLiteral("Deferred index %1 %2 in %3 ms")
                                               .arg(QString::fromStdString(name), drops ? u"dropped" : u"built")
                                               .arg(timer.elapsed());
    }
    return pending(db);
}

} // namespace Tolva::DeferredIndexes
