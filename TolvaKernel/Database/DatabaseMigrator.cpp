/*
 * Brings a database's schema up to date by running the registered bodies that its bookkeeping
 * table does not list yet. migrate reads that table once, then hands each pending migration in
 * turn to apply, which puts the body, the foreign-key check and the bookkeeping insert into one
 * transaction, so a change and its record commit or vanish together. Progress lives in the
 * database alone; the object holds just the registered list.
 */
#include "TolvaKernel/Database/DatabaseMigrator.h"

#include "TolvaKernel/Database/ForeignKeyReach.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QElapsedTimer>

#include <optional>
#include <stdexcept>

namespace Tolva {

namespace {

QString describe(const std::string& identifier, const QString& detail)
{
    // One arg call fills both places, so a "%2" inside the identifier is not taken for a
    // placeholder.
    return QStringLiteral("Migration %1 failed: %2").arg(QString::fromStdString(identifier), detail);
}

// Re-enables enforcement however the migration ends.
class ForeignKeysOff {
public:
    explicit ForeignKeysOff(SQLite::Database& db) : db_(db) { db_.exec("PRAGMA foreign_keys = OFF"); }
    // Goes through the C API because a throw from a destructor during unwinding would end the
    // process. It sets ON whatever the value was before.
    ~ForeignKeysOff() { sqlite3_exec(db_.getHandle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr); }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

private:
    SQLite::Database& db_;
};

} // namespace

// The base is initialised before the members, so describe reads the identifier before it is moved
// from.
MigrationError::MigrationError(MigrationErrorCode code, std::string identifier, const QString& detail,
                               int sqliteResultCode)
    : ErrorOf(code, describe(identifier, detail)), identifier_(std::move(identifier)),
      sqliteResultCode_(sqliteResultCode)
{
}

void DatabaseMigrator::registerMigration(std::string identifier, Body body)
{
    // A name used twice would run both bodies in one pass, and the second insert would then break
    // the table's primary key.
    for (const Migration& migration : migrations_) {
        if (migration.identifier == identifier)
            throw std::logic_error("migration registered twice: " + identifier);
    }
    migrations_.push_back({std::move(identifier), std::move(body)});
}

std::vector<std::string> DatabaseMigrator::identifiers() const
{
    std::vector<std::string> result;
    for (const Migration& migration : migrations_)
        result.push_back(migration.identifier);
    return result;
}

std::set<std::string> DatabaseMigrator::appliedIdentifiers(SQLite::Database& db)
{
    std::set<std::string> applied;
    if (!db.tableExists(bookkeepingTable))
        return applied;
    SQLite::Statement query(db, std::string("SELECT identifier FROM ") + bookkeepingTable);
    while (query.executeStep())
        applied.insert(query.getColumn(0).getString());
    return applied;
}

std::vector<std::string> DatabaseMigrator::migrate(SQLite::Database& db, std::optional<std::size_t> count) const
{
    std::set<std::string> applied;
    try {
        applied = appliedIdentifiers(db);
    } catch (const SQLite::Exception& error) {
        throw MigrationError(MigrationErrorCode::statementFailed, "(reading applied migrations)",
                             QString::fromUtf8(error.what()), error.getExtendedErrorCode());
    }
    // The limit counts registered positions, not pending ones: with five registered, the first two
    // applied and a count of 3, only the third runs. A count of 9 is cut to 5.
    const std::size_t limit = std::min(count.value_or(migrations_.size()), migrations_.size());
    std::vector<std::string> appliedNow;
    for (std::size_t index = 0; index < limit; ++index) {
        const Migration& migration = migrations_[index];
        if (applied.count(migration.identifier))
            continue;
        // The first one checks every row: a violation already in the file fails it and leaves the file as
        // it was. Each later one checks only what it may have broken (see ForeignKeyReach).
        apply(db, migration, appliedNow.empty() ? ForeignKeyScope::everyTable : ForeignKeyScope::tablesWritten);
        // Reached only after a commit, so a first migration that fails never narrows the check for
        // a later one.
        appliedNow.push_back(migration.identifier);
    }
    return appliedNow;
}

void DatabaseMigrator::apply(SQLite::Database& db, const Migration& migration, ForeignKeyScope scope)
{
    QElapsedTimer timer;
    timer.start();
    try {
        // SQLite honours the switch only outside a transaction.
        ForeignKeysOff foreignKeysOff(db);
        db.exec("BEGIN IMMEDIATE");
        try {
            // Created inside the transaction, so a failed first migration does not leave an empty
            // table behind.
            db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + bookkeepingTable +
                    " (identifier TEXT NOT NULL PRIMARY KEY)");
            std::optional<ForeignKeyReach> reach;
            if (scope == ForeignKeyScope::tablesWritten)
                reach.emplace(db);
            migration.body(db);
            // Measured from the start of apply, so it includes the wait for the write lock; the
            // checks and the commit show only in the total.
            const qint64 bodyTime = timer.elapsed();
            if (!reach) {
                checkForeignKeys(db, migration.identifier, std::nullopt);
            } else {
                const std::set<std::string> tables = reach->tablesToCheck();
                reach.reset();
                for (const std::string& table : tables)
                    checkForeignKeys(db, migration.identifier, table);
            }
            SQLite::Statement record(db, std::string("INSERT INTO ") + bookkeepingTable + " (identifier) VALUES (?)");
            record.bind(1, migration.identifier);
            record.exec();
            db.exec("COMMIT");
            qCInfo(Log::database).noquote()
                << QStringLiteral("Migration %1 applied in %2 ms (%3 ms its statements)")
                       .arg(QString::fromStdString(migration.identifier))
                       .arg(timer.elapsed())
                       .arg(bodyTime);
        } catch (...) {
            if (!sqlite3_get_autocommit(db.getHandle()))
                sqlite3_exec(db.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const MigrationError&) {
        throw;
    } catch (const SQLite::Exception& error) {
        // Caught ahead of std::exception, its base, to keep the extended result code.
        throw MigrationError(MigrationErrorCode::statementFailed, migration.identifier,
                             QString::fromUtf8(error.what()), error.getExtendedErrorCode());
    } catch (const std::exception& error) {
        throw MigrationError(MigrationErrorCode::statementFailed, migration.identifier, QString::fromUtf8(error.what()));
    }
}

void DatabaseMigrator::checkForeignKeys(SQLite::Database& db, const std::string& identifier,
                                        const std::optional<std::string>& table)
{
    SQLite::Statement check(db, table ? "SELECT * FROM pragma_foreign_key_check(?)" : "PRAGMA foreign_key_check");
    if (table)
        check.bind(1, *table);
    // No row means no violation; otherwise only the first one is reported.
    if (!check.executeStep())
        return;
    const QString child = QString::fromStdString(check.getColumn(0).getString());
    // NULL for a WITHOUT ROWID table, which reads as 0.
    const qint64 row = check.getColumn(1).getInt64();
    const QString parent = QString::fromStdString(check.getColumn(2).getString());
    throw MigrationError(MigrationErrorCode::foreignKeyViolation, identifier,
                         QStringLiteral("foreign key violation: row %1 of %2 refers to a missing row of %3")
                             .arg(row)
                             .arg(child, parent));
}

} // namespace Tolva
