// The play queue: its order through every edit, announced once, saved after each change, main thread only.
#include "PlaybackTestSupport.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaCore/Foundation/LibraryChangePayload.h"
#include "TolvaCore/References/SongRefManager.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Tolva;
using PlaybackTesting::FakeSongSource;
using PlaybackTesting::titles;

namespace {

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a", "b", "c", "d", "e"})
            songs.push_back(source->add(QString::fromLatin1(name)));
        path = QDir(home.dataFolder()).filePath(QStringLiteral("Tolva Queue.json"));
        queue = makeQueue();
        const QueueEvents& events = queue->events();
        QObject::connect(&events, &QueueEvents::currentItemChanged, &receiver, [this] { ++currentItemNotifications; });
        QObject::connect(&events, &QueueEvents::modesChanged, &receiver, [this] { ++modeNotifications; });
        QObject::connect(&events, &QueueEvents::contentsChanged, &receiver,
                         [this](QueueChangeReason reason) { reasons.push_back(reason); });
    }

    std::shared_ptr<Queue> makeQueue() { return Queue::create(Queue::Options{source, path, true, &library, &references}); }
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            time.runPending();
    }
    // The file's work handed so far has run, and its answers have reached the queue.
    void arrive(Queue& which)
    {
        which.waitForFile();
        settle();
    }
    QStringList order() const { return titles(queue->active()); }
    QString current() const { return queue->currentSong() ? *queue->currentSong()->title() : QString(); }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::shared_ptr<FakeSongSource> source = std::make_shared<FakeSongSource>();
    SongList songs;
    QString path;
    LibraryEvents library; // the library the queues follow
    SongRefEvents references; // and its song references
    std::shared_ptr<Queue> queue;
    int currentItemNotifications = 0;
    int modeNotifications = 0;
    std::vector<QueueChangeReason> reasons;
    QObject receiver;
};

// The references' announcement reaches the queue on a later turn; the entries that no longer resolve go,
// in every list, and the current song stays current.
TEST_F(QueueTest, TheReferencesAnnouncementDropsEntriesThatNoLongerResolve)
{
    queue->setNewQueue(songs, 2, false, false);
    settle();
    source->remove(songs[1]);
    source->remove(songs[3]);
    emit references.cacheUpdated();
    QCoreApplication::sendPostedEvents();
    SongRefManager::backgroundOperationQueue().syncBarrier([] {});
    settle();
    EXPECT_EQ(order(), (QStringList{"a", "c", "e"}));
    EXPECT_EQ(current(), "c");

    // A queue gone before the announcement arrives is not reached.
    std::weak_ptr<Queue> gone = queue;
    source->remove(songs[0]);
    emit references.cacheUpdated();
    queue.reset();
    QCoreApplication::sendPostedEvents();
    SongRefManager::backgroundOperationQueue().syncBarrier([] {});
    settle();
    EXPECT_TRUE(gone.expired());
}

TEST_F(QueueTest, NewQueueStartsAtTheChosenSongAndAnnouncesOnce)
{
    queue->setNewQueue(songs, 2, false, false);
    settle();
    EXPECT_EQ(current(), "c");
    EXPECT_EQ(queue->nextSong()->title(), "d");
    EXPECT_EQ(currentItemNotifications, 1);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], QueueChangeReason::newQueue);

    queue->setNewQueue(songs, 9, false, false);
    EXPECT_EQ(current(), "a"); // a start past the end starts at the first song
    queue->setNewQueue({}, std::nullopt, false, false);
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_FALSE(queue->currentIndex());
}

TEST_F(QueueTest, ShuffledNewQueueKeepsTheChosenSongCurrentAndEveryEntryOnce)
{
    queue->setNewQueue(songs, 3, true, false);
    settle();
    EXPECT_EQ(current(), "d");
    QStringList sorted = order();
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(queue->isShuffleEnabled());

    queue->setShuffleEnabled(false);
    settle();
    EXPECT_EQ(order(), QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(current(), "d");
    EXPECT_EQ(*queue->currentIndex(), 3);
}

TEST_F(QueueTest, PlayNextAndPlayLaterFollowTheInstantPlaylist)
{
    auto x = source->add(QStringLiteral("x")), y = source->add(QStringLiteral("y")), z = source->add(QStringLiteral("z"));
    queue->setNewQueue(songs, 0, false, false);
    queue->add({x}, false);
    queue->add({y}, false);
    queue->add({z}, true);
    EXPECT_EQ(order(), QStringList({"a", "z", "x", "y", "b", "c", "d", "e"}));
    ASSERT_TRUE(queue->instantPlaylist());
    EXPECT_EQ(queue->instantPlaylist()->count, 3);
}

TEST_F(QueueTest, InsertingPutsSongsBeforeTheIndexOrAfterTheLastSongAndNowhereElse)
{
    auto x = source->add(QStringLiteral("x")), y = source->add(QStringLiteral("y"));
    queue->setNewQueue(songs, 0, false, false);
    queue->insert({x}, 2);
    queue->insert({y}, 6);
    EXPECT_EQ(order(), QStringList({"a", "b", "x", "c", "d", "e", "y"}));
    for (std::int64_t outside : {std::int64_t(-1), std::int64_t(8)})
        queue->insert({x}, outside);
    EXPECT_EQ(order(), QStringList({"a", "b", "x", "c", "d", "e", "y"}));
    EXPECT_EQ(current(), QStringLiteral("a"));
}

TEST_F(QueueTest, AddingToAQueueWithoutPositionStartsANewQueue)
{
    queue->add({songs[1], songs[2]}, false);
    settle();
    EXPECT_EQ(order(), QStringList({"b", "c"}));
    EXPECT_EQ(current(), "b");
    EXPECT_EQ(reasons.back(), QueueChangeReason::newQueue);
}

TEST_F(QueueTest, NextAndPreviousFollowTheRepeatMode)
{
    struct Case {
        RepeatMode mode;
        std::int64_t start;
        bool forward;
        QString expected; // empty: the queue was cleared
    };
    const Case cases[] = {
        {RepeatMode::all, 4, true, "a"},  {RepeatMode::off, 4, true, ""},  {RepeatMode::one, 4, true, "e"},
        {RepeatMode::all, 0, false, "e"}, {RepeatMode::off, 0, false, "a"}, {RepeatMode::off, 2, false, "b"},
    };
    for (const auto& c : cases) {
        queue->setNewQueue(songs, c.start, false, false);
        queue->setRepeatMode(c.mode);
        settle();
        c.forward ? queue->skipToNext() : queue->skipToPrevious();
        settle();
        EXPECT_EQ(current(), c.expected) << static_cast<int>(c.mode) << " " << c.start << " " << c.forward;
    }
}

TEST_F(QueueTest, MovingAndRemovingKeepTheCurrentSongWithoutAnnouncingIt)
{
    queue->setNewQueue(songs, 2, false, false);
    settle();
    const int before = currentItemNotifications;
    queue->removeSong(0);
    EXPECT_EQ(order(), QStringList({"b", "c", "d", "e"}));
    EXPECT_EQ(*queue->currentIndex(), 1);
    EXPECT_TRUE(queue->moveSong(3, 0));
    EXPECT_EQ(order(), QStringList({"e", "b", "c", "d"}));
    EXPECT_EQ(*queue->currentIndex(), 2);
    EXPECT_FALSE(queue->moveSong(2, 0)); // the current song stays
    queue->removeSong(2);
    EXPECT_EQ(order().size(), 4);
    settle();
    EXPECT_EQ(currentItemNotifications, before);
    EXPECT_EQ(current(), "c");
}

TEST_F(QueueTest, PositionsSkipEntriesThatNoLongerResolve)
{
    queue->setNewQueue(songs, 3, false, false);
    settle();
    source->remove(songs[1]);
    queue->moveSong(0, 0, true); // any edit rebuilds the playing order's songs
    EXPECT_EQ(order(), QStringList({"a", "c", "d", "e"}));
    // Position 1 of what the user sees is "c": removing it must not remove the missing "b".
    queue->removeSong(1);
    EXPECT_EQ(order(), QStringList({"a", "d", "e"}));
    EXPECT_EQ(queue->activeRefs().size(), 4u);
}

TEST_F(QueueTest, ClearUpcomingKeepsHistoryAndTurnsRepeatOff)
{
    queue->setNewQueue(songs, 1, false, false);
    queue->setRepeatMode(RepeatMode::all);
    settle();
    queue->clearUpcoming();
    settle();
    EXPECT_EQ(order(), QStringList({"a", "b"}));
    EXPECT_EQ(queue->repeatMode(), RepeatMode::off);
    EXPECT_EQ(reasons.back(), QueueChangeReason::partiallyCleared);
    EXPECT_FALSE(queue->history().empty());
}

TEST_F(QueueTest, HistoryHoldsAtMostFiftySongs)
{
    queue->setNewQueue(songs, 0, false, false);
    queue->setRepeatMode(RepeatMode::all);
    for (int i = 0; i < 80; ++i) {
        queue->skipToNext();
        settle();
    }
    EXPECT_EQ(queue->history().size(), Queue::historyLimit);
}

// Switched on the main thread, the queue follows at once; on another, on the main thread's turn (the
// queue's state is the main thread's: a switch heard on the writer's thread would stop the program).
TEST_F(QueueTest, SwitchingRepeatOneOffGivesRepeatAll)
{
    VeskKitCore::SerialQueue settings(QStringLiteral("test.settings"));
    for (const bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "worker thread" : "main thread");
        queue->setNewQueue(songs, 0, false, false);
        queue->setRepeatMode(RepeatMode::one);
        const auto switchOff = [] { VeskKitCore::Defaults::setBool(false, DefaultsKey::allowsRepeatOne()); };
        if (fromWorker) {
            settings.sync(switchOff);
            EXPECT_EQ(queue->repeatMode(), RepeatMode::one) << "not on the writer's thread";
            settle();
        } else {
            switchOff();
        }
        EXPECT_EQ(queue->repeatMode(), RepeatMode::all);
        VeskKitCore::Defaults::setBool(true, DefaultsKey::allowsRepeatOne());
    }
}

// MARK: The queue file

TEST_F(QueueTest, TheFileIsWrittenAfterTwoSecondsAndRestoredAtTheNextLaunch)
{
    queue->setNewQueue(songs, 2, true, false);
    queue->setRepeatMode(RepeatMode::one);
    settle();
    EXPECT_FALSE(QFile::exists(path));
    time.advanceSeconds(2.5);
    queue->waitForFile();
    ASSERT_TRUE(QFile::exists(path));
    const QStringList playing = order();

    auto next = makeQueue();
    next->load();
    arrive(*next);
    EXPECT_EQ(titles(next->active()), playing);
    EXPECT_EQ(next->currentSong()->title(), "c");
    EXPECT_TRUE(next->isShuffleEnabled());
    EXPECT_EQ(next->repeatMode(), RepeatMode::one);
}

TEST_F(QueueTest, UnusableFilesRestoreNothing)
{
    const QByteArray texts[] = {"not json", "[]", R"({"originalIDs":[],"activeIDs":[]})",
                                R"({"originalIDs":[1],"activeIDs":[],"historyIDs":[],"isShuffleEnabled":false,"repeatMode":"off"})"};
    for (const QByteArray& text : texts) {
        EXPECT_FALSE(QueueFile::decode(text)) << text.constData();
    }
    const auto state = QueueFile::decode(
        R"({"originalIDs":["x"],"activeIDs":["x"],"historyIDs":[],"isShuffleEnabled":false,"repeatMode":"ONE","extra":1})");
    ASSERT_TRUE(state);
    EXPECT_EQ(repeatModeFromRaw(state->repeatMode), RepeatMode::off);
    EXPECT_FALSE(state->currentIndex);
    for (const char* index : {"1.5", "1e300", "-1e19"}) {
        const auto odd = QueueFile::decode(QByteArray(R"({"originalIDs":[],"activeIDs":[],"historyIDs":[],)")
                                           + R"("isShuffleEnabled":false,"repeatMode":"all","currentIndex":)" + index + "}");
        ASSERT_TRUE(odd) << index;
        EXPECT_FALSE(odd->currentIndex) << index;
    }
}

TEST_F(QueueTest, AFailedWriteLeavesTheQueueAsItWas)
{
    // The queue file's folder is a plain file here, so every write fails.
    QFile blocker(QDir(home.path()).filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto blocked = Queue::create(Queue::Options{source, blocker.fileName() + QStringLiteral("/Tolva Queue.json"), false});
    blocked->setNewQueue(songs, 1, false, false);
    EXPECT_NO_THROW(blocked->save());
    EXPECT_EQ(blocked->currentSong()->title(), "b");
}

TEST_F(QueueTest, MissingSongsAreRestoredOnceTheLibraryDeliversThem)
{
    queue->setNewQueue(songs, 3, false, false);
    queue->saveNow();
    auto missing = songs[1];
    source->remove(missing);

    auto next = makeQueue();
    next->load();
    arrive(*next);
    EXPECT_EQ(titles(next->active()), QStringList({"a", "c", "d", "e"}));
    EXPECT_EQ(next->currentSong()->title(), "d"); // the stored entry, not the stored number
    EXPECT_TRUE(next->hasPendingRehydration());

    source->songs[missing->identifier()] = missing;
    emit library.changed(LibraryChangePayload(LibraryChangePayload::ChangeKind::songsAdded, {}));
    EXPECT_EQ(titles(next->active()), QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(next->currentSong()->title(), "d");
}

TEST_F(QueueTest, ARetriedRestoreNeverReplacesAQueueTheUserStarted)
{
    queue->setNewQueue(songs, 0, false, false);
    queue->saveNow();
    source->remove(songs[4]);
    auto next = makeQueue();
    next->load();
    arrive(*next);
    ASSERT_TRUE(next->hasPendingRehydration());

    auto fresh = source->add(QStringLiteral("fresh"));
    next->setNewQueue({fresh}, 0, false, false);
    source->songs[songs[4]->identifier()] = songs[4];
    emit library.changed(LibraryChangePayload::fullRefresh());
    EXPECT_EQ(titles(next->active()), QStringList({"fresh"}));
    next->saveNow(); // and the user's queue is saved again
    EXPECT_EQ(QueueFile::read(path)->activeIDs, QStringList({fresh->identifier()}));
}

// A pipe stands for the file: its read waits until this thread writes into it, which it does only once
// the queue's calls have returned, so a read or write made on the caller's thread would never end here.
TEST_F(QueueTest, TheFileIsReadAndWrittenOffTheCallersThreadInTheOrderAsked)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    queue->load();
    queue->setNewQueue(songs, 1, false, false); // the user's own queue, set before the saved one arrived
    queue->save();
    EXPECT_FALSE(QFileInfo(path).isFile()) << "the save waits behind the read";
    {
        QFile pipe(path);
        ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        PersistedQueueState stale;
        stale.originalIDs = stale.activeIDs = QStringList{songs[4]->identifier()};
        stale.currentIndex = 0;
        pipe.write(QueueFile::encode(stale));
    }
    arrive(*queue);
    EXPECT_EQ(order(), QStringList({"a", "b", "c", "d", "e"})) << "the user's queue stays";
    EXPECT_EQ(current(), "b");
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QueueFile::read(path), queue->persistedState()) << "written after the read, not before it";
}

// The queue is empty until the saved state arrives: a save asked meanwhile leaves the file as it was.
TEST_F(QueueTest, ASaveAskedBeforeTheSavedStateArrivesLeavesTheFile)
{
    queue->setNewQueue(songs, 2, false, false);
    queue->setRepeatMode(RepeatMode::all);
    queue->saveNow();
    const auto stored = QueueFile::read(path);
    ASSERT_TRUE(stored);

    auto next = makeQueue();
    next->load();
    next->save();
    next->waitForFile();
    EXPECT_EQ(QueueFile::read(path), stored);
    settle();
    EXPECT_EQ(titles(next->active()), order());
    EXPECT_EQ(next->currentSong()->title(), "c");
    EXPECT_EQ(next->repeatMode(), RepeatMode::all);
    next->saveNow(); // once it arrived, the restored queue is saved
    const auto again = QueueFile::read(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->activeIDs, stored->activeIDs);
    EXPECT_EQ(again->currentIndex, stored->currentIndex);
    EXPECT_EQ(again->repeatMode, stored->repeatMode);
}

// At quit the debounced save has not come yet: the state of the last change reaches the file all the
// same, after every save asked before it, however many were still waiting for their turn.
TEST_F(QueueTest, TheStateAtQuitReachesTheFile)
{
    queue->setNewQueue(songs, 0, false, false);
    for (std::int64_t index = 1; index < 5; ++index) {
        queue->setCurrentIndex(index);
        queue->save();
    }
    queue->setShuffleEnabled(true);
    queue->saveNow();
    const auto saved = QueueFile::read(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, queue->persistedState());
    EXPECT_TRUE(saved->isShuffleEnabled);
}

TEST_F(QueueTest, RemovedCurrentSongEmptiesTheQueueOnlyForRemovals)
{
    queue->setNewQueue(songs, 1, false, false);
    settle();
    source->remove(songs[1]);
    using Kind = LibraryChangePayload::ChangeKind;
    emit library.changed(LibraryChangePayload(Kind::metadataUpdated, {}));
    EXPECT_FALSE(queue->isEmpty());
    emit library.changed(LibraryChangePayload(Kind::songsRemoved, {}));
    EXPECT_TRUE(queue->isEmpty());
}

// The library's lists take the history on their own queue: it is the one part of the queue published
// for other threads, and it follows every change the main thread makes.
TEST_F(QueueTest, TheHistoryIsReadOnOtherThreadsAsTheMainThreadLeftIt)
{
    VeskKitCore::SerialQueue lists(QStringLiteral("test.lists"));
    auto historyThere = [&] { return titles(lists.sync([this] { return queue->history(); })); };
    EXPECT_TRUE(historyThere().isEmpty());
    queue->setNewQueue(songs, 0, false, false);
    settle();
    EXPECT_EQ(historyThere(), QStringList({"a"}));
    for (int i = 0; i < 3; ++i) {
        queue->skipToNext();
        settle();
        EXPECT_EQ(historyThere(), titles(queue->history()));
    }
    EXPECT_EQ(historyThere(), QStringList({"a", "b", "c", "d"}));

    auto restored = makeQueue(); // a restore publishes what it read
    queue->saveNow();
    restored->load();
    arrive(*restored);
    const QStringList there = titles(lists.sync([&restored] { return restored->history(); }));
    EXPECT_EQ(there, titles(restored->history()));
    EXPECT_EQ(there.mid(0, 4), QStringList({"a", "b", "c", "d"}));
}

#if defined(TOLVA_THREAD_CHECKS)
class QueueDeathTest : public QueueTest {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        QueueTest::SetUp();
    }
};

TEST_F(QueueDeathTest, EveryOtherUseOffTheMainThreadStopsTheProgram)
{
    queue->setNewQueue(songs, 0, false, false);
    settle();
    VeskKitCore::SerialQueue lists(QStringLiteral("test.lists"));
    const std::vector<std::pair<const char*, std::function<void(Queue&)>>> uses = {
        {"current song", [](Queue& q) { q.currentSong(); }},
        {"next song", [](Queue& q) { q.nextSong(); }},
        {"emptiness", [](Queue& q) { q.isEmpty(); }},
        {"remaining", [](Queue& q) { q.remainingCount(); }},
        {"skip", [](Queue& q) { q.skipToNext(); }},
        {"add", [this](Queue& q) { q.add({songs[0]}, true); }},
        {"save", [](Queue& q) { q.save(); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        use(*queue); // on the main thread: fine
        EXPECT_DEATH(lists.sync([&] { use(*queue); }), "must run on the main thread");
    }
}
#endif

} // namespace
