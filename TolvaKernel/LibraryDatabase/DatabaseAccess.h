#pragma once

#include "TolvaKernel/Database/DatabasePool.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabaseError.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/StoredDate.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <QString>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace Tolva {

// The one connection pool of the library database, shared by every query and write area: each area
// holds it by reference and runs each operation as one `read` or one `write`.
//
// Values are always bound, never spliced into SQL text; identifier lists go into IN clauses through
// `forEachIdBatch`, at most `idBatchSize` at a time.
class DatabaseAccess {
public:
    static constexpr std::size_t idBatchSize = 500;

    explicit DatabaseAccess(std::shared_ptr<DatabasePool> pool) : pool_(std::move(pool)) {}
    DatabaseAccess(const DatabaseAccess&) = delete;
    DatabaseAccess& operator=(const DatabaseAccess&) = delete;

    // One read transaction: the body gets a connection and sees one snapshot. SQLite failures come out
    // as LibraryDatabaseError naming `operation`.
    template <class F>
    auto read(const char* operation, F&& body) const -> std::invoke_result_t<F&, SQLite::Database&>
    {
        return guarded(operation, [&] { return pool().read(body); });
    }

    // One write transaction (BEGIN IMMEDIATE) on the writer connection, rolled back when the body
    // throws anything. A write inside a write of the same thread becomes a savepoint of it.
    template <class F>
    auto write(const char* operation, F&& body) -> std::invoke_result_t<F&, SQLite::Database&>
    {
        return guarded(operation, [&] { return pool().write(body); });
    }

    // Calls `body(batch, placeholders)` for consecutive slices of at most `idBatchSize` identifiers,
    // where `placeholders` is "?, ?, ?" with one "?" per identifier of the slice. Nothing is called for
    // an empty list.
    template <class Ids, class F>
    static void forEachIdBatch(const Ids& ids, F&& body)
    {
        const std::span<const QString> all(std::data(ids), std::size(ids));
        for (std::size_t start = 0; start < all.size(); start += idBatchSize) {
            const auto batch = all.subspan(start, std::min(idBatchSize, all.size() - start));
            body(batch, placeholders(batch.size()));
        }
    }

    // "?, ?, ?" with `count` markers.
    static std::string placeholders(std::size_t count);
    // Binds the texts to consecutive parameters from `firstIndex` on; answers the next free index.
    static int bindTexts(SQLite::Statement& statement, std::span<const QString> texts, int firstIndex = 1);

    static QString dateText(const QDateTime& date) { return StoredDate::text(date); }
    static std::optional<QString> dateText(const std::optional<QDateTime>& date) { return StoredDate::text(date); }
    static std::optional<QDateTime> dateFromText(const QString& text) { return StoredDate::parse(text); }

    DatabasePool& pool() const;

    // Runs the body, turning SQLite's and the pool's failures into LibraryDatabaseError.
    template <class F>
    static auto guarded(const char* operation, F&& body) -> decltype(body())
    {
        try {
            return body();
        } catch (const SQLite::Exception& error) {
            throw LibraryDatabaseError::wrapping(operation, error);
        } catch (const DatabasePoolError& error) {
            throw LibraryDatabaseError::wrapping(operation, error);
        }
    }

private:
    std::shared_ptr<DatabasePool> pool_;
};

} // namespace Tolva
