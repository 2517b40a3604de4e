// An upgrade of a file with songs leaves its index builds, its songs' counts and order keys for after the
// open; every query answers the same before and after they are done, and a step cut short is finished
// later.
#include "Support/SyntheticLibrary.h"
#include "Support/TemporaryHome.h"

#include "TolvaKernel/LibraryDatabase/DeferredIndexes.h"
#include "TolvaKernel/LibraryDatabase/GainRescaleFill.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongTallySchema.h"
#include "TolvaKernel/LibraryDatabase/TitleOrderKeyFill.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <SQLiteCpp/Statement.h>

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>

using namespace Tolva;

namespace {

std::set<std::string> schemaOf(LibraryDatabase& database)
{
    return database.read("schema", TestSupport::schemaObjects);
}

bool hasIndex(LibraryDatabase& database, const char* name)
{
    return database.read("index", [&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
        query.bind(1, name);
        return query.executeStep();
    });
}

// Every row of every table, as text, with the schema: what a step stored shows in it.
std::multiset<std::string> contentsOf(LibraryDatabase& database)
{
    return database.read("contents", [](SQLite::Database& db) {
        const auto schema = TestSupport::schemaObjects(db);
        std::multiset<std::string> rows(schema.begin(), schema.end());
        SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (tables.executeStep()) {
            const std::string table = tables.getColumn(0).getString();
            SQLite::Statement query(db, "SELECT * FROM \"" + table + "\"");
            while (query.executeStep()) {
                std::string row = table;
                for (int column = 0; column < query.getColumnCount(); ++column)
                    row += "|" + query.getColumn(column).getString();
                rows.insert(row);
            }
        }
        return rows;
    });
}

void doEveryDeferredStep(LibraryDatabase& database)
{
    while (database.doNextDeferredWork()) {
    }
}

std::string joined(const PackedIdentifiers& identifiers)
{
    std::string text;
    for (std::size_t index = 0; index < identifiers.size(); ++index)
        text += std::string(identifiers.at(index)) + ",";
    return text;
}

std::string joined(const std::vector<SongRecord>& songs)
{
    std::string text;
    for (const SongRecord& song : songs)
        text += song.id.toStdString() + ",";
    return text;
}

// What the lists, listings and lookups that read the deferred indexes answer, one line each.
std::vector<std::string> answers(const LibraryDatabase& database)
{
    using List = UtilityQueries::IdentifierList;
    std::vector<std::string> lines;
    for (const List list : {List::liked, List::recentlyAdded, List::mostSkipped, List::fileBased, List::compilation,
                            List::lossless, List::lossy, List::skipWhenShuffling, List::hidden})
        lines.push_back(joined(database.utility().songIdentifiers(list)));
    lines.push_back(joined(database.utility().duplicateSongIdentifiers()));
    lines.push_back(joined(database.utility().songIdentifiersMissingMetadata({QStringLiteral("album_title")}, false)));
    lines.push_back(joined(database.utility().recentlyAddedSongs(25)));
    lines.push_back(joined(database.utility().mostPlayedSongs(25)));
    lines.push_back(joined(database.utility().recentlyPlayedSongs(25)));
    std::string titleOrder;
    for (const auto& key : database.browse().songSortKeys())
        titleOrder += key.id.toStdString() + ",";
    lines.push_back(titleOrder);
    std::string artists;
    // Each artist's songs and albums, and the compilations', as the artist pages and rows look them up.
    std::string ofArtists;
    std::vector<QString> names = database.browse().artistNames();
    for (const QString& artist : names)
        artists += artist.toStdString() + ",";
    names.push_back(QStringLiteral("__compilation__"));
    for (const QString& artist : names) {
        for (const SongRecord& song : database.lookups().songsByResolvedArtist(artist))
            ofArtists += song.id.toStdString() + ",";
        for (const AlbumRow& album : database.lookups().albumRowsForArtist(artist))
            ofArtists += album.title.toStdString() + "|" + album.representativeSongID.value_or(QString()).toStdString() + ",";
        ofArtists += ";";
    }
    lines.push_back(artists);
    lines.push_back(ofArtists);
    lines.push_back(std::to_string(database.utility().albumCount()) + " " + std::to_string(database.utility().artistCount()));
    return lines;
}

class DeferredIndexMigrationTest : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en")); }
    void TearDown() override { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt); }

    // A file left by a build that knew the first `version` migrations, with songs and what a listener did.
    void createOlderFile(std::size_t version)
    {
        TestSupport::createLibraryDatabase(path, version, [&](SQLite::Database& db) {
            TestSupport::insertSongRecords(db, songs);
            if (db.tableExists("user_metadata"))
                TestSupport::insertUserMetadataRecords(db, TestSupport::syntheticUserMetadata(songs, 4));
        });
    }

    // The database left as a killed program leaves it, opened again: the work left is done, and the
    // answers before, meanwhile and after are `answered`.
    void expectFinishedAfterTheNextOpen(std::unique_ptr<LibraryDatabase>& database, const std::vector<std::string>& answered)
    {
        database->abandon();
        database.reset();
        database = LibraryDatabase::open(path);
        ASSERT_TRUE(database->hasDeferredWork());
        EXPECT_EQ(answers(*database), answered);
        doEveryDeferredStep(*database);
        EXPECT_EQ(answers(*database), answered);
        EXPECT_EQ(schemaOf(*database), schemaOf(*LibraryDatabase::openInMemory()));
    }

    TestSupport::TemporaryHome home;
    const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");
    const std::vector<SongRecord> songs = TestSupport::syntheticSongRecords(400, 11);
};

TEST_P(DeferredIndexMigrationTest, QueriesAnswerTheSameBeforeTheIndexesAreBuilt)
{
    // Made by a migration neither file has had, or by the open.
    const auto deferredEither = {"idx_songs_title_order", "idx_songs_lossless", "idx_songs_listing",
                                  "idx_songs_resolved_artist", "idx_songs_listed_album_artist"};
    createOlderFile(GetParam());
    auto database = LibraryDatabase::open(path);
    ASSERT_TRUE(database->hasDeferredWork());
    for (const char* index : deferredEither)
        EXPECT_FALSE(hasIndex(*database, index)) << index;
    // Only written, never read: dropping them waits too.
    const auto droppedLater = {"idx_songs_genre", "idx_songs_title"};
    for (const char* index : droppedLater)
        EXPECT_TRUE(hasIndex(*database, index)) << index;

    const auto before = answers(*database);
    doEveryDeferredStep(*database);

    EXPECT_FALSE(database->hasDeferredWork());
    for (const char* index : deferredEither)
        EXPECT_TRUE(hasIndex(*database, index)) << index;
    for (const char* index : droppedLater)
        EXPECT_FALSE(hasIndex(*database, index)) << index;
    const auto after = answers(*database);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t line = 0; line < after.size(); ++line)
        EXPECT_EQ(after[line], before[line]) << "answer " << line;
    EXPECT_EQ(schemaOf(*database), schemaOf(*LibraryDatabase::openInMemory()));
}

// The oldest file, and one that knew the sync tables but not the lists' indexes.
INSTANTIATE_TEST_SUITE_P(OlderFiles, DeferredIndexMigrationTest, ::testing::Values(1, 9));

TEST_F(DeferredIndexMigrationTest, ANewLibraryHasEveryIndexAtOnce)
{
    EXPECT_FALSE(LibraryDatabase::openInMemory()->hasDeferredWork());
}

// A build cut short (a failure, or the program killed) leaves its note and no index: the file reads as
// before, and the next open builds it.
TEST_F(DeferredIndexMigrationTest, ABuildCutShortIsFinishedAfterTheNextOpen)
{
    createOlderFile(9);
    auto database = LibraryDatabase::open(path);
    const auto answered = answers(*database);
    const auto notedBefore = schemaOf(*database);
    EXPECT_THROW(database->write("cut short",
                                 [](SQLite::Database& db) {
                                     DeferredIndexes::buildNext(db);
                                     throw std::runtime_error("killed");
                                 }),
                 std::exception);
    EXPECT_EQ(schemaOf(*database), notedBefore);
    expectFinishedAfterTheNextOpen(database, answered);
}

// A slice of the songs an upgrade counts, gives their keys or moves their gains after the open is one write: one cut short
// leaves the file as the slice before left it, and the next open goes on from there.
TEST_F(DeferredIndexMigrationTest, AFillCutShortGoesOnAfterTheNextOpen)
{
    using Fill = bool (*)(SQLite::Database&, int);
    for (const Fill fill :
         {Fill(SongTallyFill::fillNext), Fill(TitleOrderKeyFill::fillNext), Fill(GainRescaleFill::fillNext)}) {
        QFile::remove(path);
        createOlderFile(9);
        auto database = LibraryDatabase::open(path);
        const auto answered = answers(*database);
        database->write("a slice", [&](SQLite::Database& db) { EXPECT_TRUE(fill(db, 150)); });
        const auto afterSlice = schemaOf(*database);
        EXPECT_THROW(database->write("cut short",
                                     [&](SQLite::Database& db) {
                                         fill(db, 150);
                                         throw std::runtime_error("killed");
                                     }),
                     std::exception);
        EXPECT_EQ(schemaOf(*database), afterSlice);
        EXPECT_EQ(answers(*database), answered);
        expectFinishedAfterTheNextOpen(database, answered);
    }
}

// A step asked to stop (its library closing) ends unfinished with nothing of it stored, whichever step
// it is; the steps after it do the whole work, and every answer stays the same throughout.
TEST_F(DeferredIndexMigrationTest, AStepAskedToStopStoresNothingAndTheNextStepsFinish)
{
    createOlderFile(9);
    auto database = LibraryDatabase::open(path);
    const auto answered = answers(*database);
    const std::atomic<bool> stop{true};
    const std::atomic<bool> goOn{false};
    int stopped = 0;
    while (database->hasDeferredWork()) {
        const auto before = contentsOf(*database);
        try {
            database->doNextDeferredWork(&stop);
            ADD_FAILURE() << "a step asked to stop went on";
            break;
        } catch (const LibraryDatabaseError& error) {
            ASSERT_EQ(error.code(), LibraryDatabaseErrorCode::stopped) << error.what();
        }
        ++stopped;
        EXPECT_EQ(contentsOf(*database), before);
        EXPECT_EQ(answers(*database), answered);
        database->doNextDeferredWork(&goOn);
    }
    EXPECT_GT(stopped, 3);
    EXPECT_EQ(answers(*database), answered);
    EXPECT_EQ(schemaOf(*database), schemaOf(*LibraryDatabase::openInMemory()));
}

// A reader during a build sees the table as it was and answers what it answers once the index is there;
// a write between two builds is kept and found through the indexes built after it.
TEST_F(DeferredIndexMigrationTest, ReadsDuringABuildAndWritesBetweenBuildsKeepTheirRows)
{
    createOlderFile(9);
    auto database = LibraryDatabase::open(path);
    const auto answered = answers(*database);

    std::vector<std::string> duringBuild;
    database->write("build", [&](SQLite::Database& db) {
        DeferredIndexes::buildNext(db);
        duringBuild = std::async(std::launch::async, [&] { return answers(*database); }).get();
    });
    EXPECT_EQ(duringBuild, answered);

    const auto added = TestSupport::syntheticSongRecords(3, 99);
    database->write("add", [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, added); });
    const auto afterWrite = answers(*database);
    EXPECT_NE(afterWrite, answered);
    doEveryDeferredStep(*database);
    EXPECT_EQ(answers(*database), afterWrite);
    database->read("integrity", [](SQLite::Database& db) {
        EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    });
}

} // namespace
