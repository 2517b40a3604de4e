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

} // namespace

void create(SQLite::Database& db, const Definition& index)
{
    if (indexExists(db, index.name))
        return;
    if (!hasRows(db, index.table)) {
        db.exec(index.sql);
        return;
    }
    db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + notesTable +
            " (seq INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, sql TEXT NOT NULL)");
    SQLite::Statement note(db, std::string("INSERT OR IGNORE INTO ") + notesTable + " (name, sql) VALUES (?, ?)");
    note.bind(1, index.name);
    note.bind(2, index.sql);
    note.exec();
}

void drop(SQLite::Database& db, const std::string& name)
{
    db.exec("DROP INDEX IF EXISTS \"" + name + "\"");
    if (!db.tableExists(notesTable))
        return;
    SQLite::Statement forget(db, std::string("DELETE FROM ") + notesTable + " WHERE name = ?");
    forget.bind(1, name);
    forget.exec();
    if (!pending(db))
        db.exec(std::string("DROP TABLE ") + notesTable);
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
    SQLite::Statement next(db, std::string("SELECT seq, name, sql FROM ") + notesTable + " ORDER BY seq LIMIT 1");
    if (next.executeStep()) {
        const std::int64_t seq = next.getColumn(0).getInt64();
        const std::string name = next.getColumn(1).getString();
        const std::string sql = next.getColumn(2).getString();
        next.reset();
        QElapsedTimer timer;
        timer.start();
        if (!indexExists(db, name))
            db.exec(sql);
        SQLite::Statement forget(db, std::string("DELETE FROM ") + notesTable + " WHERE seq = ?");
        forget.bind(1, static_cast<int64_t>(seq));
        forget.exec();
        qCInfo(Log::database).noquote()
            << QStringLiteral("Deferred index %1 built in %2 ms").arg(QString::fromStdString(name)).arg(timer.elapsed());
    }
    if (pending(db))
        return true;
    db.exec(std::string("DROP TABLE ") + notesTable);
    return false;
}

} // namespace Tolva::DeferredIndexes
