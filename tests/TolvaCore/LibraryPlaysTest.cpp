// A play is one stored write that adds one to the count, from any thread; a failed write tells the user.
#include "LibraryTestFixture.h"

#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/History/ListeningStats.h"
#include "TolvaCore/Library/Entities/DatabaseSong.h"
#include "TolvaCore/Library/Tally/KeptTally.h"
#include "TolvaCore/Playback/Tracking/PlayTracker.h"

#include "Playback/PlaybackTestSupport.h"

#include <atomic>
#include <thread>

using namespace Tolva;
using namespace LibraryTesting;

namespace {

// Sends plays and listening sessions through a library and compares what was stored with what the
// song object and the change fingerprint say. The helpers put a song in place and read rows back
// on the database queue, past the in-memory objects. Plays arrive by a direct call, from several
// threads or by a tracker signal, and the tests call settle() before they compare. The last test
// uses the bare fixture and expects the process to die when the database queue waits for another
// queue.
class LibraryPlaysTest : public LibraryFixture {
protected:
    // Returns null when the lookup finds no song or one that is not a DatabaseSong, so callers
    // assert on it. Without a play count no user row is saved here.
    std::shared_ptr<DatabaseSong> stored(const QString& id, std::optional<qint64> plays = std::nullopt)
    {
        saveRows({songRow(id, QStringLiteral("Wave"))});
        if (plays) {
            auto user = userRow(id);
            user.playCount = *plays;
            saveUser(user);
        }
        bumpVersion();
        return std::dynamic_pointer_cast<DatabaseSong>(library->lookups().songForId(id));
    }

    std::optional<UserMetadataRecord> row(const QString& id)
    {
        return onDatabaseQueue([&] { return database().userMetadata().userMetadataRecord(id); });
    }

    // The statement needs one placeholder and must yield a row, which COUNT and SUM without GROUP
    // BY do even when nothing matches; a SUM over nothing is NULL and reads as 0.0.
    double scalar(const char* sql, const QString& id)
    {
        return onDatabaseQueue([&] {
            return database().read("test", [&](SQLite::Database& db) {
                SQLite::Statement statement(db, sql);
                statement.bind(1, id.toStdString());
                statement.executeStep();
                return statement.getColumn(0).getDouble();
            });
        });
    }

    const QDateTime playedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(LibraryPlaysTest, APlayAddsOneToTheStoredCountAndSetsTheDateInOneWrite)
{
    struct Case {
        const char* what;
        std::optional<qint64> storedPlays;
        qint64 inMemoryPlays; // what the song object believes before the play
        qint64 expected;
    };
    const Case cases[] = {
        {"never played", std::nullopt, 0, 1},
        {"played before", 4, 4, 5},
        // Another copy of the song counted a play since this one was read: the stored count wins.
        {"stale object", 7, 2, 8},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("song%1").arg(index++);
        const auto song = stored(id, c.storedPlays);
        ASSERT_TRUE(song) << c.what;
        // Sets only what the object believes, in the stale case 2 against a stored 7. Counting
        // from the object would give 3; adding to the stored row gives 8.
        song->takeRecordedPlay([&] { auto user = userRow(id); user.playCount = c.inMemoryPlays; return user; }());
        // Taken after the setup, because stored() moves the version too.
        const std::uint64_t before = library->changeFingerprint();
        library->recordPlay(song, playedAt);
        settle();
        const auto after = row(id);
        ASSERT_TRUE(after) << c.what;
        EXPECT_EQ(after->playCount, c.expected) << c.what;
        EXPECT_EQ(after->dateLastPlayed, playedAt) << c.what;
        EXPECT_EQ(song->playCount(), c.expected) << c.what;
        EXPECT_EQ(song->dateLastPlayed(), playedAt) << c.what;
        // Announced once, after it was stored.
        EXPECT_EQ(library->changeFingerprint(), before + 1) << c.what;
    }
}

// The player counts the play the tracker reports through the library: one write, one announcement.
TEST_F(LibraryPlaysTest, APlayReportedToThePlayerIsOneStoredWrite)
{
    const auto song = stored(QStringLiteral("heard"), 2);
    ASSERT_TRUE(song);
    auto source = std::make_shared<PlaybackTesting::FakeSongSource>();
    const auto queue = Queue::create(Queue::Options{source, {}, false});
    const auto player = HybridPlayer::create(
        HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false, library});
    std::atomic<int> writes = 0;
    const auto counting = library->keptTally()->listen([&](KeptTally::Noted noted, const auto&) {
        if (noted == KeptTally::Noted::userData)
            ++writes;
    });
    TrackerEvents tracker;
    player->followTracker(tracker);
    const std::uint64_t before = library->changeFingerprint();
    emit tracker.thresholdReached(song, 30);
    settle();
    EXPECT_EQ(row(QStringLiteral("heard"))->playCount, 3);
    EXPECT_EQ(song->playCount(), 3);
    EXPECT_TRUE(row(QStringLiteral("heard"))->dateLastPlayed.has_value());
    EXPECT_EQ(library->changeFingerprint(), before + 1) << "a play was stored as more than one change";
    EXPECT_EQ(writes, 1);
}

TEST_F(LibraryPlaysTest, PlaysFromManyThreadsAreAllCounted)
{
    const auto song = stored(QStringLiteral("busy"));
    ASSERT_TRUE(song);
    std::vector<std::thread> threads;
    // Four threads of 25 plays make 100. If the count were read and written back in separate
    // steps, two threads could read the same value and a play would be lost.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                library->recordPlay(song, playedAt);
        });
    for (auto& thread : threads)
        thread.join();
    settle();
    EXPECT_EQ(row(QStringLiteral("busy"))->playCount, 100);
    EXPECT_EQ(song->playCount(), 100);
}

TEST_F(LibraryPlaysTest, AFailedPlayWriteTellsTheUserAndKeepsTheCount)
{
    const auto song = stored(QStringLiteral("w"), 2);
    ASSERT_TRUE(song);
    // Installed after stored() has saved the user row: the trigger fires on updates, so a first
    // insert would pass it. RAISE(ABORT) undoes the statement, and the row keeps its 2.
    execute("CREATE TRIGGER fail_user_update BEFORE UPDATE ON user_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    QStringList messages;
    QObject receiver;
    // The receiver is declared after the list, so it is destroyed first and ends the connection
    // while the list still exists.
    QObject::connect(&library->events(), &LibraryEvents::writeFailed, &receiver, [&](const QString& message) { messages << message; });
    const std::uint64_t before = library->changeFingerprint();
    library->recordPlay(song, playedAt);
    settle();
    EXPECT_EQ(song->playCount(), 2);
    EXPECT_EQ(row(QStringLiteral("w"))->playCount, 2);
    EXPECT_EQ(library->changeFingerprint(), before);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("Wave")));
}

// The end of a session goes through the history, whose event the statistics also hear: the library
// holds the event once and the seconds once.
TEST_F(LibraryPlaysTest, AListeningSessionIsStoredOnceWithItsSeconds)
{
    const auto song = stored(QStringLiteral("s"));
    ASSERT_TRUE(song);
    const QTimeZone zone(QByteArrayLiteral("UTC"));
    TrackerEvents tracker;
    ListeningHistory history(QStringLiteral("History Under Test"), zone);
    history.followSessions(tracker, library);
    ListeningStats stats(zone, QStringLiteral("Stats Under Test"));
    stats.followHistory(history.events());
    library->recordPlay(song, playedAt);
    emit tracker.sessionEnded(song, 42.0, true);
    settle();
    EXPECT_EQ(stats.listenTime(QStringLiteral("s")), 42.0);
    // The 1 comes from recordPlay; the end of the session must not add a second play.
    EXPECT_EQ(row(QStringLiteral("s"))->playCount, 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM play_events WHERE song_id = ?", QStringLiteral("s")), 1.0);
    EXPECT_EQ(scalar("SELECT total_listen_time FROM listening_stats WHERE song_id = ?", QStringLiteral("s")), 42.0);
    // This sum is not filtered by song: the placeholder only gives scalar() something to bind, and
    // the condition holds for every row. It covers all days in the table, so seconds stored under
    // two days would show.
    EXPECT_EQ(scalar("SELECT SUM(total_listen_time) FROM listening_stats_daily WHERE ? IS NOT NULL", QStringLiteral("s")), 42.0);
}

using LibraryQueueOrderDeathTest = LibraryFixture;

// Work on the database queue that waited for the queues that wait for it would hang the library.
TEST_F(LibraryQueueOrderDeathTest, TheDatabaseQueueWaitsForNoOtherQueue)
{
    // The threadsafe style starts the test binary again for the child process instead of going on
    // from a plain fork, which matters once a process has threads. The expected abort happens in
    // that child, so this process goes on to the second check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(onDatabaseQueue([&] { library->updateOperations().drain(); }), "must not run on the queue");
    EXPECT_DEATH(onDatabaseQueue([&] { library->search().waitForPreparation(); }), "must not run on the queue");
}

} // namespace
