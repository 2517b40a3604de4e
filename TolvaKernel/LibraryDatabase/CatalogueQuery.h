#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>
#include <utility>
#include <vector>

namespace Tolva::CatalogueQuery {

// One read of the library database under the operation's name. A row that fails to decode inside the
// body is reported under that name too, so every failure of a query names the query.
template <class F>
auto read(const DatabaseAccess& access, const char* operation, F&& body)
{
    try {
        return access.read(operation, std::forward<F>(body));
    } catch (const LibraryDatabaseError& error) {
        if (error.operation() == QLatin1String(operation))
            throw;
        throw LibraryDatabaseError(error.code(), QString::fromUtf8(operation), error.message(),
                                   error.sqliteResultCode());
    }
}

// The statement with the values bound to its parameters 1, 2, ... in order.
template <class... Values>
SQLite::Statement prepared(SQLite::Database& db, const std::string& sql, const Values&... values)
{
    SQLite::Statement statement(db, sql);
    int index = 1;
    (RowCoding::bind(statement, index++, values), ...);
    return statement;
}

// Whole song rows of the statement, in its order.
template <class... Values>
std::vector<SongRecord> songRecords(SQLite::Database& db, const std::string& sql, const Values&... values)
{
    SQLite::Statement statement = prepared(db, sql, values...);
    return SongRecord::decodeAll(db, statement);
}

// The first column of the first row as an integer; 0 when there is no row or it is NULL.
template <class... Values>
qint64 integer(SQLite::Database& db, const std::string& sql, const Values&... values)
{
    SQLite::Statement statement = prepared(db, sql, values...);
    if (!statement.executeStep() || statement.isColumnNull(0))
        return 0;
    return statement.getColumn(0).getInt64();
}

// The first column of every row as text, in the statement's order.
template <class... Values>
std::vector<QString> texts(SQLite::Database& db, const std::string& sql, const Values&... values)
{
    SQLite::Statement statement = prepared(db, sql, values...);
    return RowCoding::textColumn(statement);
}

} // namespace Tolva::CatalogueQuery
