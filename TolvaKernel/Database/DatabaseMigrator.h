#pragma once

#include "VeskKitCore/Error.h"

#include <SQLiteCpp/Database.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tolva {

enum class MigrationErrorCode { statementFailed, foreignKeyViolation };

class MigrationError : public VeskKitCore::ErrorOf<MigrationErrorCode> {
public:
    MigrationError(MigrationErrorCode code, std::string identifier, const QString& detail, int sqliteResultCode = 0);

    const std::string& identifier() const { return identifier_; }
    // SQLite's extended result code of the failing statement, 0 for a foreign-key violation.
    int sqliteResultCode() const { return sqliteResultCode_; }

private:
    std::string identifier_;
    int sqliteResultCode_;
};

// Applies named schema migrations in registration order, each at most once. Each one runs in its own
// transaction with foreign-key enforcement switched off around it, and foreign keys are checked before
// it commits (the whole database's in the first one applied, then the tables each one may have broken);
// a failing one is rolled back and leaves no trace, while the ones committed before it stay.
class DatabaseMigrator {
public:
    using Body = std::function<void(SQLite::Database&)>;

    static constexpr const char* bookkeepingTable = "schema_migrations";

    void registerMigration(std::string identifier, Body body);
    std::vector<std::string> identifiers() const;

    // Applies the pending migrations among the first `count` registered ones (all when absent) and
    // answers the identifiers it applied. Throws MigrationError.
    std::vector<std::string> migrate(SQLite::Database& db, std::optional<std::size_t> count = std::nullopt) const;

    // The identifiers recorded in the database; empty for a database never migrated.
    static std::set<std::string> appliedIdentifiers(SQLite::Database& db);

private:
    struct Migration {
        std::string identifier;
        Body body;
    };

    enum class ForeignKeyScope { everyTable, tablesWritten };
    static void apply(SQLite::Database& db, const Migration& migration, ForeignKeyScope scope);
    // Every table's references, or only `table`'s.
    static void checkForeignKeys(SQLite::Database& db, const std::string& identifier,
                                 const std::optional<std::string>& table);

    std::vector<Migration> migrations_;
};

} // namespace Tolva
