// Library statistics weigh plays by age, add albums up from their songs and clear when a play is recorded.
#include "TolvaCore/LibraryTestFixture.h"

#include "TolvaCore/History/LibraryStats.h"
#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/History/ListeningStats.h"
#include "TolvaModel/Entities/Album.h"

#include "VeskKitCore/Clock.h"

#include <QTimeZone>

using namespace Tolva;

namespace {

constexpr double week = 604800;

// Runs the statistics over a real history and real totals, on a library of four songs: a, b and c
// share one album, d is alone on another.
class LibraryStatsTest : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        std::vector<SongRecord> rows;
        for (const char* id : {"a", "b", "c", "d"}) {
            SongRecord row = LibraryTesting::songRow(QString::fromLatin1(id), QString::fromLatin1(id));
            row.albumTitle = QString::fromLatin1(id) == QStringLiteral("d") ? QStringLiteral("Other") : QStringLiteral("Shared");
            row.albumArtistName = QStringLiteral("Band");
            rows.push_back(row);
        }
        saveRows(rows);
        bumpVersion();
        history = std::make_unique<ListeningHistory>(QStringLiteral("Stats Test History"));
        totals = std::make_unique<ListeningStats>(QTimeZone("Europe/Berlin"), QStringLiteral("Stats Test Totals"));
        // The library is passed as a callable that reads the fixture's member at each call, so the
        // statistics see whatever library is current then.
        stats = std::make_unique<LibraryStats>(*history, *totals, [this] { return library; }, true);
    }

    void TearDown() override
    {
        // Taken down in the reverse order of building: the statistics were built on the other two,
        // and all three go before the base fixture clears up what they stand on.
        stats.reset();
        totals.reset();
        history.reset();
        LibraryFixture::TearDown();
    }

    // Records a completed play of 60 seconds, stamped the given number of seconds before the
    // current clock. An age of 3600 becomes an offset of -3,600,000 ms.
    void play(const char* id, double secondsAgo)
    {
        const QDateTime now = VeskKitCore::Clock::current().now();
        history->record({QString::fromLatin1(id), now.addMSecs(static_cast<qint64>(-secondsAgo * 1000)), 60, true});
    }

    std::unique_ptr<ListeningHistory> history;
    std::unique_ptr<ListeningStats> totals;
    std::unique_ptr<LibraryStats> stats;
};

TEST_F(LibraryStatsTest, WeighsPlaysByAgeWithinTheWindow)
{
    // All plays are recorded before the first query, so no cached answer can hide one. Song a has
    // plays aged nothing and one week, b a single one aged two weeks, so a leads.
    play("a", 0);
    play("a", week);
    play("b", 2 * week);
    play("c", 31 * 86400.0); // outside the default window
    play("x", 0);            // no such song
    EXPECT_EQ(LibraryTesting::identifiers(stats->heavyRotationSongs(15)), (QStringList{"a", "b"}));
    // Each window has its own cache.
    EXPECT_EQ(LibraryTesting::identifiers(stats->heavyRotationSongs(15, 86400)), QStringList{"a"});
    // Forty days take in the play of c at 31 days; being the oldest, it weighs least and comes
    // last.
    EXPECT_EQ(LibraryTesting::identifiers(stats->heavyRotationSongs(15, 40 * 86400.0)), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(LibraryTesting::identifiers(stats->heavyRotationSongs(1)), QStringList{"a"});
}

TEST_F(LibraryStatsTest, AlbumsAddUpTheirSongs)
{
    // Song d has the most plays of any single song, two at full weight. The other album gathers b
    // at full weight and c and a, an hour old and barely faded, so its sum comes close to three
    // and wins.
    play("d", 0);
    play("d", 0);
    play("b", 0);
    play("c", 3600);
    play("a", 3600);
    const AlbumList albums = stats->heavyRotationAlbums(10);
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums.front()->name(), QStringLiteral("Shared")); // about 3 against 2
}

TEST_F(LibraryStatsTest, ARecordedPlayClearsTheCaches)
{
    play("a", 0);
    EXPECT_EQ(LibraryTesting::identifiers(stats->heavyRotationSongs(1)), QStringList{"a"});
    // With two fresh plays b now outweighs a, but the announcements are still pending, so the
    // answer cached for a limit of one stands.
    play("b", 0);
    play("b", 0);
    EXPECT_EQ(LibraryTesting::identifiers(stats->heavyRotationSongs(1)), QStringList{"a"}); // still cached
    time.runPending(); // the history announces its events; the statistics clear on each
    // The same short list a cache would answer: only a clearing lets the newer plays in.
    EXPECT_EQ(LibraryTesting::identifiers(stats->heavyRotationSongs(1)), QStringList{"b"});
    // A longer list shows that a has kept its one play and merely fell behind the two of b.
    EXPECT_EQ(LibraryTesting::identifiers(stats->heavyRotationSongs(15)), (QStringList{"b", "a"}));
}

TEST_F(LibraryStatsTest, TopListenedSongsDropUnknownSongs)
{
    const QDateTime now = VeskKitCore::Clock::current().now();
    totals->recordListening(QStringLiteral("a"), now, 100);
    // The longest listened of the three, but no library row has this identifier. It must vanish
    // from the top list without taking up a place or leaving a null song there.
    totals->recordListening(QStringLiteral("gone"), now, 500);
    totals->recordListening(QStringLiteral("b"), now, 50);
    const auto top = stats->topListenedSongs(25);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].first->identifier(), QStringLiteral("a"));
    EXPECT_EQ(top[1].second, 50);
    // The day's total is not filtered by the library: 100 + 500 + 50 = 650 seconds, the unknown
    // song's 500 included.
    EXPECT_DOUBLE_EQ(stats->todayListenMinutes(), 650.0 / 60.0);
}

} // namespace
