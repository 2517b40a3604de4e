// Maintenance queries page through songs in row order, resuming after the last row whatever the page size.
#include "LibraryRowsFixture.h"

using namespace Tolva;
using LibraryRowsTesting::LibraryRowsTest;

namespace {

using MaintenanceQueriesTest = LibraryRowsTest;

// Follows one key through unset, set, replaced and cleared. The row count of 1 shows that the
// second write replaced the first instead of adding a row beside it.
TEST_F(MaintenanceQueriesTest, MetaValuesAreReplacedAndCleared)
{
    const QString key = QStringLiteral("lyrics_backfill_v1");
    EXPECT_FALSE(database->maintenance().metaValueForKey(key));
    database->maintenance().setMetaValue(QStringLiteral("1"), key);
    database->maintenance().setMetaValue(QStringLiteral("2"), key);
    EXPECT_EQ(database->maintenance().metaValueForKey(key), QStringLiteral("2"));
    EXPECT_EQ(number("SELECT COUNT(*) FROM schema_meta WHERE key = 'lyrics_backfill_v1'"), 1);
    database->maintenance().setMetaValue(std::nullopt, key);
    EXPECT_FALSE(database->maintenance().metaValueForKey(key));
    // Clearing a key that has no row must pass without an error.
    database->maintenance().setMetaValue(std::nullopt, QStringLiteral("never_set"));
}

TEST_F(MaintenanceQueriesTest, FileBasedSongsAreNarrowedByMissingYearAndPlainLyrics)
{
    addSongs({QStringLiteral("bare"), QStringLiteral("dated"), QStringLiteral("worded"), QStringLiteral("timedOnly"),
              QStringLiteral("system")});
    // Each song stands for one case: "dated" has a year, "worded" has plain lyrics, and "system"
    // must not appear under any filter. "timedOnly" does have a lyrics row, but its plain text is
    // empty, so it still counts as lacking plain lyrics; a check for the mere existence of a row
    // would miss it.
    execute("UPDATE songs SET year_released = 1999 WHERE id = 'dated';"
            "UPDATE songs SET is_system_library_item = 1 WHERE id = 'system';"
            "INSERT INTO lyrics (song_id, plain, last_modified) VALUES ('worded', 'la', 'x');"
            "INSERT INTO lyrics (song_id, plain, timed_json, last_modified) VALUES ('timedOnly', '', '{}', 'x');");
    const auto ids = [&](bool missingYear, bool missingLyrics) {
        std::vector<QString> found;
        for (const auto& entry : database->maintenance().fileBasedSongs(missingYear, missingLyrics))
            found.push_back(entry.id);
        // Sorted because this test compares which songs are found, not their order; the paging
        // test below covers order.
        std::sort(found.begin(), found.end());
        return found;
    };
    const QString bare = QStringLiteral("bare"), dated = QStringLiteral("dated"), worded = QStringLiteral("worded"),
                  timedOnly = QStringLiteral("timedOnly");
    EXPECT_EQ(ids(false, false), (std::vector<QString>{bare, dated, timedOnly, worded}));
    EXPECT_EQ(ids(true, false), (std::vector<QString>{bare, timedOnly, worded}));
    EXPECT_EQ(ids(false, true), (std::vector<QString>{bare, dated, timedOnly}));
    // Both filters must hold at once: "dated" falls to the year and "worded" to its lyrics, which
    // leaves two songs.
    EXPECT_EQ(ids(true, true), (std::vector<QString>{bare, timedOnly}));

    const auto entries = database->maintenance().fileBasedSongs(false, false);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == bare; });
    ASSERT_NE(entry, entries.end());
    // The fixture uses the id as filename too, so "bare" appears twice.
    EXPECT_EQ(*entry, (MaintenanceQueries::FileBasedSongEntry{bare, bare, QStringLiteral("file:///nowhere/bare")}));
}

TEST_F(MaintenanceQueriesTest, FileBasedSongsComeInPagesThatResumeAfterTheLastRow)
{
    const auto ids = numberedIds(7);
    addSongs(ids);
    // Puts gaps into the row order: song 2 is left out of every walk, and song 4 only where a
    // missing year is asked for.
    execute("UPDATE songs SET is_system_library_item = 1 WHERE id = 'song-00002';"
            "UPDATE songs SET year_released = 2001 WHERE id = 'song-00004';");
    struct Case {
        bool missingYear;
        std::size_t limit;
        std::vector<QString> expected;
    };
    const std::vector<QString> fileBased = {ids[0], ids[1], ids[3], ids[4], ids[5], ids[6]};
    // Six songs match without the year filter, so a limit of 2 takes three full pages and an empty
    // one, while a limit of 100 takes one page and an empty one. With the filter five match, and
    // the last page with entries holds a single song.
    const Case cases[] = {
        {false, 2, fileBased},
        {false, 1, fileBased},
        {false, 100, fileBased},
        {true, 2, {ids[0], ids[1], ids[3], ids[5], ids[6]}},
    };
    for (const Case& c : cases) {
        std::vector<QString> walked;
        // Row 0 lies before the first song, so the walk starts at the beginning.
        std::int64_t after = 0;
        std::size_t pages = 0;
        for (;;) {
            const auto page = database->maintenance().fileBasedSongs(c.missingYear, false, after, c.limit);
            ASSERT_LE(page.entries.size(), c.limit);
            if (page.entries.empty()) {
                // Because the position survives an empty page, a caller can keep it and ask again
                // later without starting over.
                EXPECT_EQ(page.lastRow, after) << "an empty page keeps its starting row";
                break;
            }
            EXPECT_GT(page.lastRow, after);
            for (const auto& entry : page.entries)
                walked.push_back(entry.id);
            after = page.lastRow;
            // Ends the test if the position ever stops advancing, which would otherwise loop
            // forever. The longest walk here, a limit of 1, needs six pages with entries.
            ASSERT_LT(++pages, 20u);
        }
        EXPECT_EQ(walked, c.expected) << "limit " << c.limit << (c.missingYear ? " yearless" : "");
    }
    // A row added after a page was read comes in a later page.
    const auto first = database->maintenance().fileBasedSongs(false, false, 0, 3);
    addSongs({QStringLiteral("late")});
    // "late" sorts before every "song-" id as text, so finding it last shows that pages follow row
    // order and not id order.
    const auto rest = database->maintenance().fileBasedSongs(false, false, first.lastRow, 100);
    ASSERT_FALSE(rest.entries.empty());
    EXPECT_EQ(rest.entries.back().id, QStringLiteral("late"));
}

// Unlike fileBasedSongs, this walk includes system library items and only flags them, so all five
// songs are expected.
TEST_F(MaintenanceQueriesTest, EverySongLocationIsVisitedOnceInRowOrderWhateverThePageSize)
{
    const auto ids = numberedIds(5);
    addSongs(ids);
    execute("UPDATE songs SET is_system_library_item = 1 WHERE id = 'song-00002'");
    // A page size of 0 reads pages of one row rather than none.
    for (const std::size_t pageSize : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(9)}) {
        std::vector<QString> visited;
        std::vector<std::int64_t> rows;
        std::vector<QString> system;
        database->maintenance().forEachSongLocation(
            [&](const MaintenanceQueries::SongLocation& location) {
                visited.push_back(location.id);
                rows.push_back(location.row);
                if (location.isSystemLibraryItem)
                    system.push_back(location.id);
                EXPECT_EQ(location.assetURL, QStringLiteral("file:///nowhere/") + location.id);
            },
            pageSize);
        // Comparing the whole list checks order, omissions and repeats together; the row check
        // below would let equal neighbours pass.
        EXPECT_EQ(visited, ids) << "page size " << pageSize;
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
        EXPECT_EQ(system, std::vector<QString>{QStringLiteral("song-00002")});
    }
    // A page starts after the row it is given and holds at most its limit.
    const auto first = database->maintenance().songLocations(0, 2);
    // Has to stop the test on failure, since the next call reads back() of this list.
    ASSERT_EQ(first.size(), 2u);
    const auto rest = database->maintenance().songLocations(first.back().row, 100);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest.front().id, ids[2]);
    EXPECT_TRUE(database->maintenance().songLocations(rest.back().row, 100).empty());
}

TEST_F(MaintenanceQueriesTest, BatchWritesWithEmptyListsOpenNoTransaction)
{
    // Drops whatever was recorded while the database was set up. The second call takes no prefix,
    // so even a lone BEGIN or COMMIT from the empty lists would show.
    takeStatements();
    database->maintenance().setYearsReleased({});
    database->maintenance().savePlainLyrics({});
    database->maintenance().clearNormalizationGainForSongIDs({});
    EXPECT_TRUE(takeStatements().empty());
}

TEST_F(MaintenanceQueriesTest, YearsAreWrittenAndUnknownSongsIgnored)
{
    addSongs({QStringLiteral("a")});
    // The unknown id must neither throw nor create a song, hence the row count of 1 below.
    // savePlainLyrics differs: there a missing song fails the batch.
    database->maintenance().setYearsReleased({{QStringLiteral("a"), 1987}, {QStringLiteral("missing"), 2001}});
    EXPECT_EQ(database->lookups().songRecord(QStringLiteral("a"))->yearReleased, 1987);
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 1);
}

TEST_F(MaintenanceQueriesTest, PlainLyricsKeepStoredTimedLyricsAndFailWholeForMissingSongs)
{
    addSongs({QStringLiteral("timed"), QStringLiteral("new")});
    execute("INSERT INTO lyrics (song_id, plain, timed_json, last_modified) VALUES ('timed', 'old', '{\"lines\":[]}', 'x')");
    // One call covers both paths: "timed" already has a lyrics row to update, while "new" needs
    // one inserted, with no timed lyrics.
    database->maintenance().savePlainLyrics({{QStringLiteral("timed"), QStringLiteral("fresh")}, {QStringLiteral("new"), QStringLiteral("first")}});
    // Had the timed lyrics been lost, the joined value would be NULL and text would return
    // nullopt, so one comparison checks both columns.
    EXPECT_EQ(text("SELECT plain || '|' || timed_json FROM lyrics WHERE song_id = 'timed'"), "fresh|{\"lines\":[]}");
    EXPECT_EQ(text("SELECT plain FROM lyrics WHERE song_id = 'new'"), "first");
    EXPECT_EQ(number("SELECT COUNT(*) FROM lyrics WHERE song_id = 'new' AND timed_json IS NULL"), 1);

    // The existing song comes first, so without a rollback its text would now read "lost" instead
    // of "fresh".
    EXPECT_THROW(database->maintenance().savePlainLyrics({{QStringLiteral("timed"), QStringLiteral("lost")},
                                            {QStringLiteral("missing"), QStringLiteral("x")}}),
                 LibraryDatabaseError);
    EXPECT_EQ(text("SELECT plain FROM lyrics WHERE song_id = 'timed'"), "fresh");
}

// 1001 ids make two full batches of 500 and a last one of a single id, which shows that the
// remainder is neither dropped nor padded out to a full batch.
TEST_F(MaintenanceQueriesTest, GainsAreClearedInBatchesOf500)
{
    const std::vector<QString> ids = numberedIds(1001);
    addSongs(ids);
    addSongs({QStringLiteral("kept")});
    // Sets the gain on "kept" as well, so an update that reached beyond the listed ids would be
    // noticed at the end.
    execute("UPDATE songs SET normalization_gain_db = -6.5");
    takeStatements();
    database->maintenance().clearNormalizationGainForSongIDs(ids);
    const auto updates = takeStatements("UPDATE songs SET normalization_gain_db = NULL WHERE id IN (");
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(placeholderCount(updates[0]), 500u);
    EXPECT_EQ(placeholderCount(updates[2]), 1u);
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs WHERE normalization_gain_db IS NULL"), 1001);
    EXPECT_EQ(database->lookups().songRecord(QStringLiteral("kept"))->normalizationGainDb, -6.5);
}

} // namespace
