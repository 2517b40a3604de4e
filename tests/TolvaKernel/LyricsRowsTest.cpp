// Lyrics rows keep timed lyrics as JSON, read undecodable text as none, and fail a list whose song is missing.
#include "LibraryRowsFixture.h"

#include "Support/VirtualTime.h"

using namespace Tolva;
using LibraryRowsTesting::LibraryRowsTest;

namespace {

using LyricsRowsTest = LibraryRowsTest;

// Both times are exact binary fractions, so they pass through JSON text and compare equal without
// rounding.
const TimedLyrics twoLines{{{1.25, QStringLiteral("first")}, {3.5, QStringLiteral("second")}}};

TEST_F(LyricsRowsTest, ARecordBuiltFromTimedLyricsStoresTheirJSONAndReadsBackAlike)
{
    addSongs({QStringLiteral("a")});
    TestSupport::VirtualTime time;
    // The record takes its modification time from the clock when it is built, so the clock is set
    // first to make that time predictable.
    time.setNow(date("2025-02-03 04:05:06.007"));
    const LyricsRecord record(QStringLiteral("a"), QString(), twoLines);
    EXPECT_EQ(record.lastModified, time.now());
    EXPECT_EQ(record.plain, QString());
    EXPECT_EQ(record.timedLyrics(), twoLines);
    EXPECT_EQ(record.timedJSON, QStringLiteral(R"({"lines":[{"text":"first","time":1.25},{"text":"second","time":3.5}]})"));
    database->lyrics().saveLyricsRecord(record);
    const auto stored = database->lyrics().lyricsRecord(QStringLiteral("a"));
    EXPECT_EQ(stored, record);
    // Qt treats a null and an empty QString as equal, so the comparisons above cannot tell them
    // apart; this query shows that the column holds '' and not NULL.
    EXPECT_EQ(number("SELECT COUNT(*) FROM lyrics WHERE plain = ''"), 1);
}

TEST_F(LyricsRowsTest, SavingWithoutTimedLyricsClearsStoredOnes)
{
    addSongs({QStringLiteral("a")});
    database->lyrics().saveLyricsRecord(LyricsRecord(QStringLiteral("a"), QStringLiteral("words"), twoLines));
    // Saving a record replaces the timed lyrics even with none, unlike savePlainLyrics in the
    // maintenance queries, which keeps them.
    database->lyrics().saveLyricsRecord(LyricsRecord(QStringLiteral("a"), QStringLiteral("words"), std::nullopt));
    EXPECT_EQ(number("SELECT COUNT(*) FROM lyrics WHERE timed_json IS NULL"), 1);
}

TEST_F(LyricsRowsTest, TimedTextThatDoesNotDecodeReadsAsNone)
{
    addSongs({QStringLiteral("a")});
    // The text is valid JSON of the wrong shape, a number where the list of lines belongs. The row
    // must still load with its raw text, and only decoding yields nothing.
    execute("INSERT INTO lyrics (song_id, plain, timed_json, last_modified) "
            "VALUES ('a', NULL, '{\"lines\": 5}', '2020-01-01 00:00:00.000')");
    const auto stored = database->lyrics().lyricsRecord(QStringLiteral("a"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->timedJSON, QStringLiteral("{\"lines\": 5}"));
    EXPECT_FALSE(stored->timedLyrics());
}

TEST_F(LyricsRowsTest, MissingSongsFailTheWholeListAndAbsentRowsAreNoError)
{
    addSongs({QStringLiteral("a")});
    takeStatements();
    database->lyrics().saveLyricsRecords({});
    EXPECT_TRUE(takeStatements().empty());
    // The valid record comes first, so finding no lyrics for "a" afterwards proves that its write
    // was undone with the failing one.
    EXPECT_THROW(database->lyrics().saveLyricsRecords({LyricsRecord(QStringLiteral("a"), QStringLiteral("x"), std::nullopt),
                                              LyricsRecord(QStringLiteral("missing"), QStringLiteral("y"), std::nullopt)}),
                 LibraryDatabaseError);
    EXPECT_FALSE(database->lyrics().lyricsRecord(QStringLiteral("a")));
    // No row exists for "a" here, and deleting it must still not throw.
    database->lyrics().deleteLyrics(QStringLiteral("a"));

    // The failed list left no row behind, so one is saved first; otherwise the final count of 0
    // would prove nothing about deleting the song.
    database->lyrics().saveLyricsRecord(LyricsRecord(QStringLiteral("a"), QStringLiteral("x"), std::nullopt));
    database->writes().deleteSongs({QStringLiteral("a")});
    EXPECT_EQ(number("SELECT COUNT(*) FROM lyrics"), 0);
}

} // namespace
