// A later migration fails exactly when it leaves a row without its parent.
#include "TolvaKernel/Database/DatabaseMigrator.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <string>

namespace DatabaseMigratorTesting {

using namespace Tolva;

// Parents with a key and a unique code, one child per parent, and a table that refers to nothing.
void parentsAndChildren(SQLite::Database& db)
{
    db.exec("CREATE TABLE parent (id TEXT PRIMARY KEY, code TEXT UNIQUE, note TEXT);"
            "CREATE TABLE child (parent_id TEXT NOT NULL REFERENCES parent(id) ON DELETE CASCADE);"
            "CREATE TABLE loose (value TEXT);"
            "INSERT INTO parent VALUES ('a', 'code-a', 'x'), ('b', 'code-b', 'y');"
            "INSERT INTO child VALUES ('a'), ('b');"
            "INSERT INTO loose VALUES ('plain');");
}

struct LaterMigrationCase {
    const char* name;
    const char* body;
    bool breaksAReference;
};

class LaterMigrationTest : public ::testing::TestWithParam<LaterMigrationCase> {};

// A migration after the first is checked only where it wrote, and still fails on every way a write
// can leave a row without its parent, including a row replaced through a unique column.
TEST_P(LaterMigrationTest, FailsExactlyWhenItBreaksAReference)
{
    const LaterMigrationCase& test = GetParam();
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    DatabaseMigrator migrator;
    migrator.registerMigration("v1_parents", parentsAndChildren);
    migrator.registerMigration("v2_harmless", [](SQLite::Database& db) { db.exec("CREATE INDEX idx_note ON parent(note)"); });
    migrator.registerMigration("v3_case", [&](SQLite::Database& db) { db.exec(test.body); });

    if (!test.breaksAReference) {
        EXPECT_EQ(migrator.migrate(db).size(), 3u);
        return;
    }
    try {
        migrator.migrate(db);
        FAIL() << "the migration was applied";
    } catch (const MigrationError& error) {
        EXPECT_EQ(error.code(), MigrationErrorCode::foreignKeyViolation);
        EXPECT_EQ(error.identifier(), "v3_case");
    }
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(db), (std::set<std::string>{"v1_parents", "v2_harmless"}));
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM child").getInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, LaterMigrationTest,
    ::testing::Values(
        LaterMigrationCase{"insertsAnOrphan", "INSERT INTO child VALUES ('missing')", true},
        LaterMigrationCase{"deletesAParent", "DELETE FROM parent WHERE id = 'a'", true},
        LaterMigrationCase{"changesAParentKey", "UPDATE parent SET id = 'z' WHERE id = 'a'", true},
        LaterMigrationCase{"repointsAChild", "UPDATE child SET parent_id = 'nowhere'", true},
        LaterMigrationCase{"replacesByUniqueCode", "INSERT OR REPLACE INTO parent VALUES ('q', 'code-a', NULL)", true},
        LaterMigrationCase{"updatesIntoAUniqueCode", "UPDATE OR REPLACE parent SET code = 'code-a' WHERE id = 'b'", true},
        LaterMigrationCase{"addsAReferringColumn",
                           "ALTER TABLE loose ADD COLUMN parent_id TEXT REFERENCES parent(id) DEFAULT 'gone'", true},
        LaterMigrationCase{"writesThroughATrigger",
                           "CREATE TRIGGER trg_loose AFTER INSERT ON loose BEGIN INSERT INTO child VALUES (NEW.value); END;"
                           "INSERT INTO loose VALUES ('ghost')",
                           true},
        LaterMigrationCase{"rewritesAPlainColumn", "UPDATE parent SET note = upper(note)", false},
        LaterMigrationCase{"addsAParentAndChild", "INSERT INTO parent VALUES ('c', 'code-c', NULL); INSERT INTO child VALUES ('c')",
                           false}),
    [](const ::testing::TestParamInfo<LaterMigrationCase>& info) { return std::string(info.param.name); });

} // namespace DatabaseMigratorTesting
