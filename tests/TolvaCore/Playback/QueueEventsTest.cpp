// The queue's events: what one turn of edits tells, how many times, and with which reason.
#include "PlaybackTestSupport.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaCore/Playback/Queue/QueueEvents.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Tolva;
using PlaybackTesting::FakeSongSource;

namespace {

// Makes edits on a queue and compares the signals a receiver hears with what the edits should
// cause. Mode changes are heard during the call itself, while current-item and contents changes
// wait for a later turn and are merged, so two edits in one turn give one contents signal with the
// reason of the first. The slots write into one tally and virtual time decides when waiting
// deliveries run. A test therefore edits, settles and then reads the tally, which has to be
// emptied after any set-up edits.
struct Told {
    int currentItem = 0;
    int modes = 0;
    std::vector<QueueChangeReason> contents;
    int offMainThread = 0;
};

class QueueEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a", "b", "c", "d", "e"})
            songs.push_back(source->add(QString::fromLatin1(name)));
        x = source->add(QStringLiteral("x"));
        queue = Queue::create(Queue::Options{source, {}, false});
        const QueueEvents& events = queue->events();
        QObject::connect(&events, &QueueEvents::currentItemChanged, &receiver, [this] {
            ++told.currentItem;
            // The negated check adds 1 for a call off the main thread and 0 otherwise.
            told.offMainThread += !VeskKitCore::isMainThread();
        });
        QObject::connect(&events, &QueueEvents::modesChanged, &receiver, [this] { ++told.modes; });
        QObject::connect(&events, &QueueEvents::contentsChanged, &receiver,
                         [this](QueueChangeReason reason) { told.contents.push_back(reason); });
    }

    // Lets the turns after the edits run, with the queue's own deferred work.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            time->runPending();
    }
    void startPlaying()
    {
        queue->setNewQueue(songs, 0, false, false);
        settle();
        // Starting the queue tells a new queue and a new current song; without this reset both
        // would count towards the test's own edits.
        told = {};
    }

    TestSupport::TemporaryHome home;
    // Held by pointer so that a test can replace the scheduler midway. Members are destroyed in
    // reverse order, so the fixture lets go of the queue while a scheduler still exists.
    std::unique_ptr<TestSupport::VirtualTime> time = std::make_unique<TestSupport::VirtualTime>();
    std::shared_ptr<FakeSongSource> source = std::make_shared<FakeSongSource>();
    SongList songs;
    SongPtr x;
    std::shared_ptr<Queue> queue;
    QObject receiver;
    Told told;
};

TEST_F(QueueEventsTest, EachTurnOfEditsTellsEachChangeOnceWithTheFirstReason)
{
    using R = QueueChangeReason;
    const struct {
        const char* name;
        bool playing; // starts from a queue of five songs playing the first
        std::function<void(Queue&)> edit;
        int currentItem;
        std::vector<R> contents;
        int modes; // told at once, before the turn ends
    } cases[] = {
        {"a new queue", false, [this](Queue& q) { q.setNewQueue(songs, 2, false, false); }, 1, {R::newQueue}, 0},
        {"insert", true, [this](Queue& q) { q.insert({x}, 2); }, 0, {R::inserted}, 0},
        {"insert then remove",
         true,
         [this](Queue& q) {
             // a b c d e becomes a b x c d e, and removing position 3 then takes out c. The
             // current song stays a, so no item change is expected.
             q.insert({x}, 2);
             q.removeSong(3);
         },
         0,
         {R::inserted},
         0},
        {"remove then insert",
         true,
         [this](Queue& q) {
             // Takes out d, then gives a b x c e. Now the removal comes first and its reason wins:
             // the order of the calls decides, not the kind of edit.
             q.removeSong(3);
             q.insert({x}, 2);
         },
         0,
         {R::edited},
         0},
        {"new queue then clear",
         true,
         [this](Queue& q) {
             q.setNewQueue({x}, 0, false, false);
             q.clear();
         },
         1,
         {R::newQueue},
         0},
        {"skip twice",
         true,
         [](Queue& q) {
             // Two steps, a to b to c, are heard as one change, so signals cannot be used to count
             // skips.
             q.skipToNext();
             q.skipToNext();
         },
         1,
         {},
         0},
        {"clear", true, [](Queue& q) { q.clear(); }, 1, {R::cleared}, 0},
        {"clear upcoming", true, [](Queue& q) { q.clearUpcoming(); }, 0, {R::partiallyCleared}, 1},
        {"shuffle on", true, [](Queue& q) { q.setShuffleEnabled(true); }, 0, {}, 1},
        {"repeat one then all",
         true,
         [](Queue& q) {
             // Mode signals are not merged: each call tells its own, hence 2.
             q.setRepeatMode(RepeatMode::one);
             q.setRepeatMode(RepeatMode::all);
         },
         0,
         {},
         2},
    };
    for (const auto& c : cases) {
        // The rows share one queue, so what the previous row left is cleared and told here, before
        // the tally is emptied.
        queue->clear();
        settle();
        if (c.playing)
            startPlaying();
        told = {};
        c.edit(*queue);
        EXPECT_EQ(told.modes, c.modes) << c.name;
        EXPECT_EQ(told.currentItem, 0) << c.name << ": told within the turn of the edit";
        EXPECT_TRUE(told.contents.empty()) << c.name << ": told within the turn of the edit";
        settle();
        EXPECT_EQ(told.currentItem, c.currentItem) << c.name;
        EXPECT_EQ(told.contents, c.contents) << c.name;
        // The same count as before settling: the end of the turn must not tell the modes again.
        EXPECT_EQ(told.modes, c.modes) << c.name;
        EXPECT_EQ(told.offMainThread, 0) << c.name;
    }
}

TEST_F(QueueEventsTest, EditsInTwoTurnsAreToldTwiceEachWithItsOwnReason)
{
    startPlaying();
    queue->insert({x}, 2);
    settle();
    // Position 2 holds the x just inserted, so the order ends as it began, yet both turns are
    // told.
    queue->removeSong(2);
    settle();
    EXPECT_EQ(told.contents, (std::vector<QueueChangeReason>{QueueChangeReason::inserted, QueueChangeReason::edited}));
    queue->skipToNext();
    settle();
    queue->skipToNext();
    settle();
    EXPECT_EQ(told.currentItem, 2);
}

TEST_F(QueueEventsTest, AChangeWaitingWhenTheQueueGoesIsNeverTold)
{
    startPlaying();
    queue->insert({x}, 2);
    queue->clear();
    std::weak_ptr<Queue> gone = queue;
    queue.reset();
    // A waiting delivery must not keep the queue alive.
    ASSERT_TRUE(gone.expired());
    settle();
    EXPECT_EQ(told.currentItem, 0);
    EXPECT_TRUE(told.contents.empty());
}

// A delivery posted to a scheduler that is since replaced never runs; the changes after it must still
// be told rather than wait behind it.
TEST_F(QueueEventsTest, AChangeLostWithItsSchedulerDoesNotHoldBackTheNextOnes)
{
    startPlaying();
    queue->insert({x}, 2);
    queue->skipToNext();
    // Destroys the old scheduler before the new one is built; assignment alone would have both
    // alive for a moment.
    time.reset();
    time = std::make_unique<TestSupport::VirtualTime>();
    queue->removeSong(3);
    queue->skipToNext();
    settle();
    // The insert and first skip went with the old scheduler, leaving one reason and one item
    // change.
    EXPECT_EQ(told.contents, std::vector<QueueChangeReason>{QueueChangeReason::edited});
    EXPECT_EQ(told.currentItem, 1);
}

} // namespace
