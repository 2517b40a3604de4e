// The listening history keeps sessions of three seconds or more, the newest thousand, safe from many threads.
#include "HistoryTestSupport.h"

#include "TolvaCore/History/ListeningFiles.h"
#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/Playback/Tracking/TrackerEvents.h"

#include <QDir>

#include <cmath>
#include <limits>
#include <thread>

using namespace Tolva;
using namespace HistoryTesting;

namespace {

// Must equal the name a history takes when built without one: tests plant a file under this name
// and then open a default history on it.
const QString storeName = QStringLiteral("Tolva Listening History");

class ListeningHistoryTest : public HistoryFixture {
protected:
    PlayEvent event(int second, const QString& id = QStringLiteral("file:///music/a.mp3"))
    {
        // Times count from a fixed moment in whole seconds, so events with different seconds
        // differ, and an event equals itself after a trip through the file, which drops fractions.
        return {id, QDateTime::fromSecsSinceEpoch(1'700'000'000 + second, Qt::UTC), 10, false};
    }
};

TEST_F(ListeningHistoryTest, RecordsSessionsOfThreeSecondsOrMore)
{
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    const SongPtr a = song(QStringLiteral("a"));
    // The cases sit on both sides of the limit, 2.99 and 3.0. Infinity would pass a bare minimum
    // of three seconds, so it has to be refused on its own account.
    const struct {
        const char* name;
        SongPtr song;
        double listened;
        bool recorded;
    } cases[] = {{"2.99 s", a, 2.99, false}, {"3.0 s", a, 3.0, true},       {"NaN", a, nan, false},
                 {"infinity", a, infinity, false}, {"no song", nullptr, 10.0, false}};
    for (const auto& c : cases) {
        TrackerEvents tracker;
        // Each case has its own store, as all share one home; otherwise a history could load what
        // an earlier case kept and the count would be off.
        ListeningHistory history(storeName + QString::fromLatin1(c.name));
        history.followSessions(tracker, {});
        int announced = 0;
        QObject::connect(&history.events(), &HistoryEvents::eventRecorded, [&](const PlayEvent& event) {
            ++announced;
            EXPECT_EQ(event.songIdentifier, a->identifier());
            EXPECT_TRUE(event.completed);
        });
        emit tracker.sessionEnded(c.song, c.listened, true);
        // Announcements wait for pending work to run, so they can be counted only after this. A
        // refused session must be neither stored nor announced.
        time.runPending();
        EXPECT_EQ(history.eventCount(), c.recorded ? 1u : 0u) << c.name;
        EXPECT_EQ(announced, c.recorded ? 1 : 0) << c.name;
    }
}

TEST_F(ListeningHistoryTest, AnEventStoredJustBeforeTheHistoryGoesIsNeverTold)
{
    int announced = 0;
    {
        // The inner scope ends the history while its announcement is still pending. The counter
        // lives outside, so it can be checked after the pending work has run.
        ListeningHistory history(storeName);
        QObject::connect(&history.events(), &HistoryEvents::eventRecorded, [&] { ++announced; });
        EXPECT_TRUE(history.record(event(1)));
    }
    time.runPending();
    EXPECT_EQ(announced, 0);
}

TEST_F(ListeningHistoryTest, RefusesTimesThatWouldPoisonTheStore)
{
    ListeningHistory history;
    // A history file with one negative duration is refused whole when read, so a single bad event
    // let in here could cost all the others at the next start.
    EXPECT_FALSE(history.record({QStringLiteral("a"), QDateTime::currentDateTimeUtc(), -5, true}));
    EXPECT_FALSE(history.record({QStringLiteral("a"), QDateTime::currentDateTimeUtc(), std::numeric_limits<double>::infinity(), true}));
    EXPECT_FALSE(history.record({QStringLiteral("a"), QDateTime(), 5, true}));
    EXPECT_EQ(history.eventCount(), 0u);
}

TEST_F(ListeningHistoryTest, KeepsTheNewestThousand)
{
    ListeningHistory history;
    // Records 1001 events, 0 to 1000, one more than is kept. Event 0 drops out, so the oldest left
    // is 1; recent events come newest first and start with 1000.
    for (int i = 0; i <= 1000; ++i)
        history.record(event(i));
    EXPECT_EQ(history.eventCount(), 1000u);
    EXPECT_EQ(history.allEvents().front(), event(1));
    EXPECT_EQ(history.recentEvents(1).front(), event(1000));
}

// Recorded and read from many threads at once: every event is kept, and a reader sees each whole.
TEST_F(ListeningHistoryTest, RecordsAndAnswersFromManyThreadsAtOnce)
{
    ListeningHistory history;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Four threads add 100 events each. The 400 stay below the limit of a thousand, so
            // trimming cannot hide a lost event.
            for (int i = 0; i < 100; ++i) {
                EXPECT_TRUE(history.record(event(t * 100 + i, QStringLiteral("song%1").arg(t))));
                EXPECT_LE(history.recentEvents(5).size(), 5u);
            }
        });
    // The threads use the history and the locals here by reference, so all must finish before the
    // counts are read and before the test returns.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(history.eventCount(), 400u);
    EXPECT_EQ(history.events(QStringLiteral("song2")).size(), 100u);
}

TEST_F(ListeningHistoryTest, LoadsLongerFilesWholeAndTrimsAtTheNextRecording)
{
    std::vector<PlayEvent> stored;
    for (int i = 0; i < 1500; ++i)
        stored.push_back(event(i));
    // The file has to be in place before the history is built, which then finds all 1500 events in
    // it.
    writeStore(storeName, ListeningFiles::encodeHistory(stored, QDateTime::currentDateTimeUtc()));
    ListeningHistory history;
    EXPECT_EQ(history.eventCount(), 1500u);
    history.record(event(2000));
    EXPECT_EQ(history.eventCount(), 1000u);
    // Event 2000 makes 1501, so the 501 oldest, 0 to 500, are dropped. Left are 501 to 1499, which
    // is 999 events, and the new one.
    EXPECT_EQ(history.allEvents().front(), event(501));
}

TEST_F(ListeningHistoryTest, AnswersQueries)
{
    ListeningHistory history;
    history.record(event(0, QStringLiteral("a")));
    history.record(event(10, QStringLiteral("b")));
    history.record(event(20, QStringLiteral("a")));
    EXPECT_TRUE(history.recentEvents(0).empty());
    const auto recent = history.recentEvents(10);
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent.front(), event(20, QStringLiteral("a")));
    EXPECT_EQ(history.events(event(10).timestamp).size(), 2u); // the equal timestamp counts
    EXPECT_EQ(history.events(QStringLiteral("a")).size(), 2u);
    history.clear();
    EXPECT_EQ(history.eventCount(), 0u);
}

TEST_F(ListeningHistoryTest, MovesAnUnreadableFileAsideAndKeepsIt)
{
    writeStore(storeName, "{ not json");
    ListeningHistory history;
    EXPECT_EQ(history.eventCount(), 0u);
    // The name the file is moved to ends in a part that varies, hence the pattern; exactly one
    // such file may appear.
    const QStringList aside = QDir(home.dataFolder()).entryList({storeName + QStringLiteral(".unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(home.dataFolder()).filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));

    history.record(event(0));
    // Saving after the move must write a fresh file under the old name, holding the new event
    // alone.
    history.storage().saveNow();
    const auto saved = ListeningFiles::decodeHistory(readStore(storeName));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, std::vector<PlayEvent>{event(0)});
}

TEST_F(ListeningHistoryTest, IsFlushedAtQuit)
{
    ListeningHistory history;
    history.record(event(0));
    history.record(event(1));
    // Two events are recorded but not yet saved; without this check the flush below could pass
    // with nothing to do.
    EXPECT_TRUE(history.storage().needsSave());
    EXPECT_TRUE(VeskKitCore::StorageManager::flushAll().empty()); // what the program does at quit
    const auto saved = ListeningFiles::decodeHistory(readStore(storeName));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 2u);
    // The size the history reports is that of its file in bytes, here as just flushed.
    EXPECT_EQ(history.storageInfo(), readStore(storeName).size());
}

} // namespace
