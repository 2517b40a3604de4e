// The gains an upgrade moves to ReplayGain's scale after the open read moved before, during and after the
// move, whatever is written meanwhile, and a move cut short goes on at the next open.
#include "Support/SyntheticLibrary.h"
#include "Support/TemporaryHome.h"

#include "TolvaKernel/LibraryDatabase/GainRescaleFill.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/VisibleSongRows.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tolva;

namespace {

using Gains = std::map<QString, std::optional<double>>;

Gains gainsOf(const std::vector<SongRecord>& records)
{
    Gains gains;
    for (const SongRecord& record : records)
        gains[record.id] = record.normalizationGainDb;
    return gains;
}

class GainRescaleFillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en"));
        // A file from before the move, its gains on the old scale.
        TestSupport::createLibraryDatabase(path, 19, [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, songs); });
        for (const SongRecord& song : songs)
            expected[song.id] = song.normalizationGainDb ? std::optional<double>(*song.normalizationGainDb - 4.0) : std::nullopt;
        database = LibraryDatabase::open(path);
    }
    void TearDown() override { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt); }

    // Every way a song record is read: all of them, the visible ones, by identifier one and many at once.
    void expectGainsRead(const std::string& when) const
    {
        EXPECT_EQ(gainsOf(database->utility().fetchAllSongRecords()), expected) << when;
        Gains visible = gainsOf(VisibleSongRows::all(*database));
        EXPECT_EQ(visible.size(), expected.size()) << when;
        std::vector<QString> ids;
        for (const auto& [id, gain] : expected) {
            ids.push_back(id);
            EXPECT_EQ(visible[id], gain) << when << " " << id.toStdString();
        }
        for (const QString& id : {ids.front(), ids[ids.size() / 2], ids.back()})
            EXPECT_EQ(database->lookups().songRecord(id)->normalizationGainDb, expected.at(id)) << when;
        EXPECT_EQ(gainsOf(database->lookups().songRecords(ids)), expected) << when;
    }

    // Stores one slice of the move.
    bool moveSlice(int rows)
    {
        return database->write("slice", [&](SQLite::Database& db) { return GainRescaleFill::fillNext(db, rows); });
    }

    void finishEveryDeferredStep()
    {
        while (database->doNextDeferredWork()) {
        }
    }

    void expectStoredAsRead()
    {
        database->read("stored", [&](SQLite::Database& db) {
            EXPECT_FALSE(GainRescaleFill::pending(db));
            EXPECT_FALSE(db.tableExists(GainRescaleFill::writtenTable));
            SQLite::Statement stored(db, "SELECT id, normalization_gain_db FROM songs");
            Gains gains;
            while (stored.executeStep())
                gains[QString::fromStdString(stored.getColumn(0).getString())] =
                    stored.isColumnNull(1) ? std::nullopt : std::optional<double>(stored.getColumn(1).getDouble());
            EXPECT_EQ(gains, expected);
        });
    }

    SongRecord recordAt(std::size_t index) const { return *database->lookups().songRecord(songs[index].id); }

    TestSupport::TemporaryHome home;
    const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");
    const std::vector<SongRecord> songs = TestSupport::syntheticSongRecords(240, 7);
    Gains expected;
    std::unique_ptr<LibraryDatabase> database;
};

TEST_F(GainRescaleFillTest, GainsReadTheSameBeforeDuringAndAfterTheMove)
{
    ASSERT_TRUE(database->read("waiting", GainRescaleFill::pending));
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](const auto& gain) { return gain.second.has_value(); }), 50);
    expectGainsRead("before");
    int slice = 0;
    while (moveSlice(70))
        expectGainsRead("after slice " + std::to_string(++slice));
    expectGainsRead("after");
    expectStoredAsRead();
    finishEveryDeferredStep();
    EXPECT_EQ(database->read("schema", TestSupport::schemaObjects),
              LibraryDatabase::openInMemory()->read("schema", TestSupport::schemaObjects));
}

// A song written while the move waits is written on the new scale wherever the move stands: it keeps
// what was written, on either side of the move, and one written as it was read reads the same.
TEST_F(GainRescaleFillTest, SongsWrittenMeanwhileKeepTheGainsWritten)
{
    ASSERT_TRUE(moveSlice(80));
    // Songs the move passed (first), has yet to reach (last), one read and saved again, one cleared.
    SongRecord behind = recordAt(3);
    behind.normalizationGainDb = 1.25;
    SongRecord ahead = recordAt(songs.size() - 3);
    ahead.normalizationGainDb = -2.5;
    SongRecord aheadRetitled = recordAt(songs.size() - 5);
    aheadRetitled.title = QStringLiteral("Saved Again");
    aheadRetitled.normalizationGainDb = aheadRetitled.normalizationGainDb.value_or(-6.0);
    SongRecord added = TestSupport::syntheticSongRecords(1, 99).front();
    added.id = QStringLiteral("Added While Moving.mp3");
    added.filename = added.id;
    added.normalizationGainDb = -3.75;
    database->writes().saveSongRecords({behind, ahead, aheadRetitled, added});
    const QString cleared = songs[songs.size() - 7].id;
    database->maintenance().clearNormalizationGainForSongIDs({cleared});
    for (const SongRecord& record : {behind, ahead, aheadRetitled, added})
        expected[record.id] = record.normalizationGainDb;
    expected[cleared] = std::nullopt;

    expectGainsRead("written while waiting");
    ASSERT_TRUE(moveSlice(80));
    expectGainsRead("after the next slice");
    finishEveryDeferredStep();
    expectGainsRead("after");
    expectStoredAsRead();
}

// Each slice is one write: one cut short leaves the file as the slice before left it, the gains read
// the same, and the next open goes on from there.
TEST_F(GainRescaleFillTest, AMoveCutShortGoesOnAfterTheNextOpen)
{
    ASSERT_TRUE(moveSlice(100));
    EXPECT_THROW(database->write("cut short",
                                 [&](SQLite::Database& db) {
                                     GainRescaleFill::fillNext(db, 100);
                                     throw std::runtime_error("killed");
                                 }),
                 std::exception);
    expectGainsRead("cut short");
    database->abandon();
    database.reset();
    database = LibraryDatabase::open(path);
    ASSERT_TRUE(database->hasDeferredWork());
    expectGainsRead("opened again");
    finishEveryDeferredStep();
    expectGainsRead("after");
    expectStoredAsRead();
}

} // namespace
