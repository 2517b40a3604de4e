// An import adds its songs in paced batches: after an interval with enough in hand, or at once when full.
#include "TolvaCore/Import/AddPacing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tolva;
using namespace std::chrono_literals;

namespace {

const AddPacing::Clock::time_point start{};
const AddPacing::Rules rules{1000ms, 100, 1000};

} // namespace

// An add waits a whole interval from the start or the last add, with a few songs in hand, unless the
// most it may hold is reached.
TEST(AddPacingTest, AddsAfterAnIntervalWithEnoughSongsOrAtOnceWhenFull)
{
    struct Case {
        const char* what;
        std::size_t held;
        std::chrono::milliseconds at;
        bool due;
    };
    const std::vector<Case> cases{
        {"enough songs, too early", 500, 999ms, false},
        {"enough songs, in time", 100, 1000ms, true},
        {"too few songs, in time", 99, 5000ms, false},
        {"full, at the start", 1000, 0ms, true},
        {"nothing held", 0, 5000ms, false},
    };
    for (const Case& test : cases) {
        const AddPacing pacing(rules, start);
        EXPECT_EQ(pacing.due(test.held, start + test.at), test.due) << test.what;
    }

    AddPacing pacing(rules, start);
    pacing.added(start + 1500ms);
    EXPECT_FALSE(pacing.due(500, start + 2000ms)) << "the interval counts again from the last add";
    EXPECT_TRUE(pacing.due(500, start + 2500ms));
    EXPECT_TRUE(pacing.due(1000, start + 1600ms));
}

// An import's own pacing announces as seldom as a streamed import's songs are, every two seconds at
// most, so the views that follow a large library rebuild once for a short import.
TEST(AddPacingTest, AnImportAnnouncesAtMostEveryTwoSecondsUnlessItsHandIsFull)
{
    const AddPacing::Rules defaults;
    AddPacing pacing(defaults, start);
    EXPECT_FALSE(pacing.due(defaults.most - 1, start + 1999ms));
    EXPECT_TRUE(pacing.due(defaults.least, start + 2000ms));
    pacing.added(start + 2000ms);
    EXPECT_FALSE(pacing.due(defaults.most - 1, start + 3999ms));
    EXPECT_TRUE(pacing.due(defaults.most, start + 2001ms));
}

// Before the interval the import waits for the moment or a full hand; after it, for the few songs an
// add needs, with no moment to wake at. It never waits for nothing.
TEST(AddPacingTest, WaitsForTheNextMomentOrTheSongsThatMakeAnAddDue)
{
    const AddPacing pacing(rules, start);
    EXPECT_EQ(pacing.awaited(300, start + 200ms), 700u);
    EXPECT_EQ(pacing.wakeAt(start + 200ms), start + 1000ms);
    EXPECT_EQ(pacing.awaited(30, start + 1200ms), 70u);
    EXPECT_EQ(pacing.wakeAt(start + 1200ms), AddPacing::Clock::time_point::max());
    EXPECT_EQ(pacing.awaited(400, start + 1200ms), 1u);
    EXPECT_EQ(pacing.awaited(2000, start + 200ms), 1u);
}

// Rows are written a batch at a time as the songs come, whatever the announcements wait for; the wait
// for a write is never for nothing.
TEST(AddPacingTest, WritesEveryBatchAsItComesApartFromTheAnnouncements)
{
    const AddPacing pacing(AddPacing::Rules{1000ms, 100, 1000, 50}, start);
    struct Case {
        std::size_t unwritten;
        bool due;
        std::size_t awaited;
    };
    const std::vector<Case> cases{{0, false, 50}, {49, false, 1}, {50, true, 1}, {400, true, 1}};
    for (const Case& test : cases) {
        EXPECT_EQ(pacing.storeDue(test.unwritten), test.due) << test.unwritten;
        EXPECT_EQ(pacing.awaitedForStore(test.unwritten), test.awaited) << test.unwritten;
    }
    EXPECT_FALSE(pacing.due(400, start + 200ms)) << "written songs wait for their announcement";
}
