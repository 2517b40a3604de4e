// The watch sync's narrow reads answer every song with just the columns they name.
#include "LibraryRowsFixture.h"

using namespace Tolva;
using LibraryRowsTesting::LibraryRowsTest;

namespace {

using WatchSyncQueriesTest = LibraryRowsTest;

// Saves song records through the database's write side and reads them back through the watch
// sync's queries, choosingRows in one test and storedFiles in the other. Both tests pair a row
// that has the optional values with one that lacks them, then sort by id, so index 0 is "a" and
// index 1 is "b" whatever order the query returns.
TEST_F(WatchSyncQueriesTest, ChoosingRowsCarryWhatChoosingReadsAndNoText)
{
    SongRecord full = songRecord(QStringLiteral("a"));
    // The 8 milliseconds matter: the date is compared whole below, so storage that rounded to
    // seconds would fail.
    full.dateAdded = date("2025-03-04 05:06:07.008");
    full.isSystemLibraryItem = true;
    full.playbackDuration = 212.5;
    full.fileSize = 7'340'032;
    full.bitrate = 256;
    SongRecord bare = songRecord(QStringLiteral("b"));
    database->writes().saveSongRecords({full, bare});

    std::vector<SongRecord> rows = database->watchSync().choosingRows();
    std::sort(rows.begin(), rows.end(), [](const SongRecord& x, const SongRecord& y) { return x.id < y.id; });
    // Stops the test on a wrong count, because the lines below index rows directly.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, QStringLiteral("a"));
    EXPECT_EQ(rows[0].dateAdded, full.dateAdded);
    EXPECT_TRUE(rows[0].isSystemLibraryItem);
    EXPECT_EQ(rows[0].playbackDuration, 212.5);
    EXPECT_EQ(rows[0].fileSize, std::optional<qint64>(7'340'032));
    EXPECT_EQ(rows[0].bitrate, std::optional<qint64>(256));
    EXPECT_EQ(rows[1].id, QStringLiteral("b"));
    EXPECT_FALSE(rows[1].isSystemLibraryItem);
    EXPECT_EQ(rows[1].fileSize, std::nullopt);
    EXPECT_EQ(rows[1].bitrate, std::nullopt);
    // Text must come back absent for both rows, which holds the query to the columns that choosing
    // needs.
    for (const SongRecord& row : rows) {
        EXPECT_EQ(row.title, std::nullopt) << row.id.toStdString();
        EXPECT_EQ(row.filename, std::nullopt) << row.id.toStdString();
    }
}

TEST_F(WatchSyncQueriesTest, StoredFilesNameEachSongsAudioOrNone)
{
    SongRecord named = songRecord(QStringLiteral("a"));
    named.filename = QStringLiteral("a.m4a");
    SongRecord unnamed = songRecord(QStringLiteral("b"));
    // Cleared explicitly, so the absent result does not depend on what songRecord fills in.
    unnamed.filename = std::nullopt;
    database->writes().saveSongRecords({named, unnamed});

    std::vector<WatchSyncQueries::StoredFile> files = database->watchSync().storedFiles();
    std::sort(files.begin(), files.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].id, QStringLiteral("a"));
    EXPECT_EQ(files[0].filename, std::optional<QString>(QStringLiteral("a.m4a")));
    EXPECT_EQ(files[1].id, QStringLiteral("b"));
    EXPECT_EQ(files[1].filename, std::nullopt);
}

} // namespace
