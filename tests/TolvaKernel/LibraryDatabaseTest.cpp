// The library database opens migrated in its folder; a file that is no database is moved aside and reported.
#include "Support/SyntheticLibrary.h"
#include "Support/TemporaryHome.h"

#include "TolvaKernel/Database/DatabaseMigrator.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Tolva;

namespace {

// Exercises LibraryDatabase from opening to backup, with files in a temporary home where
// reopening, logs or leftover files matter and in-memory databases where SQL behaviour is enough.
// Many checks go through scalar, which fetches one value as text inside a read. Sorting depends on
// the prefixes of the current language, so the fixture sets English before each test and lifts the
// setting afterwards, which also undoes a switch made within a test. Failures are checked by their
// exception and by what they leave behind in the tables or on disk.
class LibraryDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en")); }
    void TearDown() override { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt); }

    // Replaces whatever the file held. A failed ASSERT leaves just this helper, not the calling
    // test. The file is closed on return, so the bytes are on disk for the next reader.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened gives the same empty array as an empty file, so compare with
    // contents that are not empty.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Gives the first column of the first row as text, so counts are compared with strings such as
    // "0". No row and an SQL NULL both give nullopt.
    static std::optional<std::string> scalar(const LibraryDatabase& database, const std::string& sql)
    {
        return database.read("test", [&](SQLite::Database& db) -> std::optional<std::string> {
            SQLite::Statement query(db, sql);
            if (!query.executeStep() || query.isColumnNull(0))
                return std::nullopt;
            return query.getColumn(0).getString();
        });
    }

    TestSupport::TemporaryHome home;
};

TEST_F(LibraryDatabaseTest, DefaultFileLivesInTheApplicationSupportFolderAndGetsEveryMigration)
{
    const QString path = LibraryDatabase::defaultPath();
    EXPECT_EQ(path, home.dataFolder() + QStringLiteral("/Tolva Library.sqlite"));
    // Working out the default path must not create the file; the open below does.
    EXPECT_FALSE(QFile::exists(path));

    auto database = LibraryDatabase::open(path);

    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(scalar(*database, "PRAGMA journal_mode"), "wal");
    // SQLite keeps this setting per connection, not in the file, so it has to be checked on an
    // opened database.
    EXPECT_EQ(scalar(*database, "PRAGMA foreign_keys"), "1");
    const auto applied = database->read("test", [](SQLite::Database& db) { return DatabaseMigrator::appliedIdentifiers(db); });
    EXPECT_EQ(applied.size(), LibrarySchema::migrationIdentifiers.size());
}

TEST_F(LibraryDatabaseTest, FileThatIsNotADatabaseIsMovedAsideAndReported)
{
    const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");
    // 45 bytes repeated 200 times make 9000, well past SQLite's 100-byte header. An empty file
    // would not do, as SQLite takes that for a new database.
    const QByteArray garbage = QByteArray("These are not the pages you are looking for.\n").repeated(200);
    writeFile(path, garbage);
    writeFile(path + QStringLiteral("-wal"), QByteArray("stale log"));

    try {
        LibraryDatabase::open(path);
        FAIL() << "opened a file that is not a database";
    } catch (const LibraryDatabase::OpenError& error) {
        EXPECT_EQ(error.code(), LibraryDatabase::OpenErrorCode::notADatabase);
        EXPECT_FALSE(error.movedAsidePath().isEmpty());
        // The file is moved with every byte intact, so its owner can still get at it, and the
        // message below tells where it is.
        EXPECT_EQ(readFile(error.movedAsidePath()), garbage);
        EXPECT_TRUE(error.message().contains(error.movedAsidePath()));
    }
    EXPECT_FALSE(QFile::exists(path));
    // The log belonged to the old file. Left under this name, it would lie beside the new library
    // that the next open creates.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));

    // The next open starts a new, empty library in its place.
    auto database = LibraryDatabase::open(path);
    EXPECT_EQ(scalar(*database, "SELECT count(*) FROM songs"), "0");
}

TEST_F(LibraryDatabaseTest, FileThatCannotBeOpenedIsAnOpenFailureThatMovesNothing)
{
    // A plain file where the folder should be: nothing can be created beneath it, whoever runs the test.
    const QString notAFolder = home.path() + QStringLiteral("/Tolva");
    writeFile(notAFolder, "a file");
    EXPECT_THROW(LibraryDatabase::open(notAFolder + QStringLiteral("/Tolva Library.sqlite")), LibraryDatabaseError);
    EXPECT_EQ(readFile(notAFolder), QByteArray("a file"));
}

struct FunctionCase {
    const char* expression;
    // An empty value stands for SQL NULL.
    std::optional<std::string> expected;
};

TEST_F(LibraryDatabaseTest, SqlFunctionsFollowTheirArgumentRules)
{
    auto database = LibraryDatabase::openInMemory();
    // Numbers and NULL give NULL, while a blob is read as UTF-8. X'C328' is invalid there, because
    // C3 must be followed by a continuation byte and 28 is none. A sigma at the end of a word
    // becomes a plain σ, not ς. The prefix is matched as "The" or "the" but not "THE", and it is
    // taken off once: "There There" merely starts with the same letters and stays whole.
    const std::vector<FunctionCase> cases = {
        {"unicode_lower(NULL)", std::nullopt},
        {"unicode_lower(42)", std::nullopt},
        {"unicode_lower(4.5)", std::nullopt},
        {"unicode_lower('ÀÉÎ ÕÜ Straße ΣΑΣ')", "àéî õü straße σασ"},
        {"unicode_lower(CAST('ÉCOLE' AS BLOB))", "école"},
        {"unicode_lower(X'C328')", std::nullopt},
        {"unicode_searchable('Crème Brûlée À LA Ñ')", "creme brulee a la n"},
        {"unicode_searchable('')", ""},
        {"unicode_searchable(NULL)", std::nullopt},
        {"unicode_sortable_transform('The Who')", "Who"},
        {"unicode_sortable_transform('the who')", "who"},
        {"unicode_sortable_transform('THE WHO')", "THE WHO"},
        {"unicode_sortable_transform('There There')", "There There"},
        {"unicode_sortable_transform('A Day')", "Day"},
        {"unicode_sortable_transform(X'FF')", std::nullopt},
    };
    for (const FunctionCase& test : cases)
        EXPECT_EQ(scalar(*database, std::string("SELECT ") + test.expression), test.expected) << test.expression;

    // The database stays open across the switch, so the function has to follow the current
    // language on each call. "The" is no prefix in German.
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("de"));
    EXPECT_EQ(scalar(*database, "SELECT unicode_sortable_transform('The Who')"), "The Who");
}

TEST_F(LibraryDatabaseTest, CollationsOrderByLanguageIgnoringCaseAndPrefixes)
{
    auto database = LibraryDatabase::openInMemory();
    // A collation name cannot be bound as a parameter, so it is joined into the SQL. column1 is
    // the name SQLite gives the first column of VALUES.
    const auto ordered = [&](const char* collation) {
        return database->read("test", [&](SQLite::Database& db) {
            SQLite::Statement query(db, std::string("SELECT column1 FROM (VALUES ('cream'), ('The Beatles'), "
                                                    "('abba'), ('Éclair'), ('Zoo'), ('eagle')) ORDER BY column1 COLLATE ") +
                                            collation);
            std::vector<std::string> values;
            while (query.executeStep())
                values.push_back(query.getColumn(0));
            return values;
        });
    };
    // "The Beatles" is placed by "Beatles", between "abba" and "cream". "Éclair" sorts as an
    // e-word, where plain byte order would put it after "Zoo".
    EXPECT_EQ(ordered("unicode_sortable"),
              (std::vector<std::string>{"abba", "The Beatles", "cream", "eagle", "Éclair", "Zoo"}));
    // Here the prefix counts, which moves "The Beatles" down to the t-words.
    EXPECT_EQ(ordered("unicode_caseinsensitive"),
              (std::vector<std::string>{"abba", "cream", "eagle", "Éclair", "The Beatles", "Zoo"}));
    EXPECT_EQ(scalar(*database, "SELECT 'ABBA' = 'abba' COLLATE unicode_caseinsensitive"), "1");
}

// SQLite needs a consistent order: reversing the operands reverses the answer, and sorting by the
// collation gives a sequence that is ordered pairwise.
TEST_F(LibraryDatabaseTest, CollationsAreAConsistentOrder)
{
    auto database = LibraryDatabase::openInMemory();
    const auto records = TestSupport::syntheticSongRecords(120, 3);
    database->write("fill", [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, records); });
    for (const char* collation : {"unicode_sortable", "unicode_caseinsensitive"}) {
        const std::string c = collation;
        // Joins the songs with themselves, 120 × 120 = 14,400 pairs, and counts those where a < b
        // and b > a give different answers.
        EXPECT_EQ(scalar(*database, "SELECT count(*) FROM songs a, songs b WHERE (a.id < b.id COLLATE " + c +
                                        ") <> (b.id > a.id COLLATE " + c + ")"),
                  "0")
            << collation;
        // lag gives each row its predecessor in sorted order, and a predecessor that compares
        // greater is counted. The first row has none; its comparison is NULL and drops out.
        EXPECT_EQ(scalar(*database, "SELECT count(*) FROM (SELECT id, lag(id) OVER (ORDER BY id COLLATE " + c +
                                        ") AS previous FROM songs) WHERE previous > id COLLATE " + c),
                  "0")
            << collation;
    }
}

// Sortable titles follow the language's prefixes; a database opened under another language rebuilds
// them so that sorting agrees with the language in use.
TEST_F(LibraryDatabaseTest, ChangedLanguageRebuildsSortableTitles)
{
    const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");
    // The returned database is a temporary that closes at the end of the statement, so each later
    // open really starts from the file.
    LibraryDatabase::open(path)->write("insert", [](SQLite::Database& db) {
        db.exec("INSERT INTO songs (id, asset_url, title, date_added, date_imported) VALUES ('s', 'file:///s', "
                "'La Bamba', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
    });
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("es"));
    // "La" is a prefix in Spanish but not in English, so the stored title changes on this open and
    // changes back on the next.
    EXPECT_EQ(scalar(*LibraryDatabase::open(path), "SELECT sortable_title FROM songs"), "Bamba");
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en"));
    EXPECT_EQ(scalar(*LibraryDatabase::open(path), "SELECT sortable_title FROM songs"), "La Bamba");
}

// A file whose language is not recorded (an older build's) has its derived columns checked at open, but
// only the songs whose columns change are written: the others keep their rows and the change stamp.
TEST_F(LibraryDatabaseTest, RebuildingDerivedColumnsWritesOnlyTheSongsThatChange)
{
    const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");
    std::string before;
    LibraryDatabase::open(path)->write("insert", [&](SQLite::Database& db) {
        db.exec("INSERT INTO songs (id, asset_url, title, date_added, date_imported) VALUES "
                "('s', 'file:///s', 'La Bamba', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000'), "
                "('t', 'file:///t', 'Kilo', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
        // Without this row the file no longer records its language, which makes the next open
        // check the derived columns.
        db.exec("DELETE FROM schema_meta WHERE key = 'sort_prefixes'");
        // Read after the inserts, so the value compared later already includes whatever they did
        // to the stamp.
        before = db.execAndGet("SELECT stamp FROM song_change_stamp").getString();
    });
    const auto stampAfterOpen = [&] { return scalar(*LibraryDatabase::open(path), "SELECT stamp FROM song_change_stamp"); };
    // The titles were stored under English and English is still set, so the check finds nothing to
    // write and the stamp stays.
    EXPECT_EQ(stampAfterOpen(), before);

    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("es"));
    // Under Spanish "La Bamba" becomes "Bamba", and that one write moves the stamp.
    EXPECT_NE(stampAfterOpen(), before);
    // The inner query sorts by id, so the joined text lists s before t.
    EXPECT_EQ(scalar(*LibraryDatabase::open(path),
                     "SELECT group_concat(sortable_title, '|') FROM (SELECT sortable_title FROM songs ORDER BY id)"),
              "Bamba|Kilo");
}

TEST_F(LibraryDatabaseTest, IdListsAreBoundInBatchesOf500)
{
    auto database = LibraryDatabase::openInMemory();
    const auto records = TestSupport::syntheticSongRecords(1201, 5);
    database->write("fill", [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, records); });
    std::vector<QString> ids;
    for (const auto& record : records)
        ids.push_back(record.id);
    // Quotes and SQL inside an id are bound as plain text and match no row. The list now has 1202
    // ids, of which 1201 can be found.
    ids.push_back(QStringLiteral("'); DROP TABLE songs; --"));

    std::vector<std::size_t> batchSizes;
    std::size_t found = 0;
    database->read("find", [&](SQLite::Database& db) {
        // Each batch gets one question mark per id. The query is prepared anew for each batch
        // because the last one is shorter: 1202 = 500 + 500 + 202.
        DatabaseAccess::forEachIdBatch(ids, [&](std::span<const QString> batch, const std::string& marks) {
            batchSizes.push_back(batch.size());
            EXPECT_EQ(std::count(marks.begin(), marks.end(), '?'), std::ptrdiff_t(batch.size()));
            SQLite::Statement query(db, "SELECT count(*) FROM songs WHERE id IN (" + marks + ")");
            DatabaseAccess::bindTexts(query, batch);
            query.executeStep();
            found += std::size_t(query.getColumn(0).getInt64());
        });
    });
    EXPECT_EQ(batchSizes, (std::vector<std::size_t>{500, 500, 202}));
    EXPECT_EQ(found, 1201u);
    EXPECT_EQ(DatabaseAccess::placeholders(3), "?, ?, ?");

    batchSizes.clear();
    // An empty list never reaches the callback, so no query with an empty IN list is built.
    DatabaseAccess::forEachIdBatch(std::vector<QString>(), [&](auto batch, const auto&) {
        batchSizes.push_back(batch.size());
    });
    EXPECT_TRUE(batchSizes.empty());
}

TEST_F(LibraryDatabaseTest, FailedWriteRollsBackAndNamesTheOperation)
{
    auto database = LibraryDatabase::openInMemory();
    const std::string insert = "INSERT INTO songs (id, asset_url, date_added, date_imported) VALUES ";
    try {
        database->write("saveSongs", [&](SQLite::Database& db) {
            db.exec(insert + "('a', 'file:///a', 'x', 'x')");
            // Shares its asset URL with the row before, which breaks the unique constraint. The
            // first insert succeeded and must be undone with it.
            db.exec(insert + "('b', 'file:///a', 'x', 'x')");
        });
        FAIL() << "a duplicate asset URL was accepted";
    } catch (const LibraryDatabaseError& error) {
        EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::constraintViolation);
        // The name passed to write comes back in the error and opens its message, which tells the
        // reader which operation failed.
        EXPECT_EQ(error.operation(), QStringLiteral("saveSongs"));
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("saveSongs: "))) << error.message().toStdString();
    }
    // An exception that does not come from the database keeps its own type on the way out, but the
    // write is rolled back all the same.
    EXPECT_THROW(database->write("other", [&](SQLite::Database& db) {
        db.exec(insert + "('c', 'file:///c', 'x', 'x')");
        throw std::runtime_error("the caller changed its mind");
    }),
                 std::runtime_error);
    // Covers both failed writes: neither 'a' nor 'c' may remain.
    EXPECT_EQ(scalar(*database, "SELECT count(*) FROM songs"), "0");
}

TEST_F(LibraryDatabaseTest, CheckpointEmptiesTheLogAndClosesTheDatabase)
{
    const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");
    auto database = LibraryDatabase::open(path);
    database->write("fill", [](SQLite::Database& db) { TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(50)); });
    // The log must hold something first, or finding it empty after the checkpoint would prove
    // nothing.
    EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);

    database->checkpoint();

    // QFileInfo reports 0 for a missing file too, so this holds whether the log was cut to nothing
    // or deleted.
    EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    // checkpoint also ends the use of this object: later reads throw the closed error instead of
    // opening the file again.
    try {
        scalar(*database, "SELECT count(*) FROM songs");
        FAIL() << "read after checkpoint";
    } catch (const LibraryDatabaseError& error) {
        EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::closed);
    }
    // With the log empty, all 50 rows have to come from the main file.
    EXPECT_EQ(scalar(*LibraryDatabase::open(path), "SELECT count(*) FROM songs"), "50");
}

TEST_F(LibraryDatabaseTest, BackupCopiesEveryRowIntoAPlainFile)
{
    // A library on disk and one in memory must both give a complete copy.
    for (const bool inMemory : {false, true}) {
        auto database = inMemory ? LibraryDatabase::openInMemory()
                                 : LibraryDatabase::open(home.path() + QStringLiteral("/Tolva Library.sqlite"));
        database->write("fill", [](SQLite::Database& db) {
            TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(40));
        });
        // The flag is part of the name, so the two rounds write different files.
        const QString copy = home.path() + QStringLiteral("/library-backup-%1.sqlite").arg(inMemory);
        writeFile(copy, "an older backup that the new one replaces");

        database->backupTo(copy);

        // Opened with plain SQLite instead of LibraryDatabase, so no migration or change of
        // journal mode can alter what is checked.
        SQLite::Database restored(QFile::encodeName(copy).toStdString());
        EXPECT_EQ(restored.execAndGet("SELECT count(*) FROM songs").getInt(), 40);
        // The copy is not in WAL mode, so the single file can be moved without a log beside it.
        EXPECT_EQ(restored.execAndGet("PRAGMA journal_mode").getString(), "delete");
        // The temporary file beside the target must be gone once the backup succeeds.
        EXPECT_FALSE(QFile::exists(copy + QStringLiteral(".partial")));
    }
    auto database = LibraryDatabase::openInMemory();
    // A missing target folder is reported as an error and not silently skipped.
    EXPECT_THROW(database->backupTo(home.path() + QStringLiteral("/no such folder/backup.sqlite")),
                 LibraryDatabaseError);
}

} // namespace
