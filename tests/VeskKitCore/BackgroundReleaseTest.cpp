// A large value let go beside a large build is freed once the build ends, never during it.
#include "VeskKitCore/Dispatch/BackgroundRelease.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using VeskKitCore::LargeBuild;

namespace {

// A value whose end is seen through a weak reference after the caller lets go of it.
std::weak_ptr<int> releasedValue()
{
    auto value = std::make_shared<int>(7);
    // Taken before the move, since value is empty afterwards. A weak reference doesn't keep the
    // integer alive, so it expires as soon as the last owner drops it.
    std::weak_ptr<int> seen = value;
    VeskKitCore::releaseInBackground(std::move(value));
    return seen;
}

} // namespace

TEST(BackgroundRelease, FreesOnTheBackgroundQueueWhenNoBuildRuns)
{
    const std::weak_ptr<int> seen = releasedValue();
    // The value is freed on another queue, so the check would race with the release without this
    // wait.
    VeskKitCore::waitForBackgroundWork();
    EXPECT_TRUE(seen.expired());
}

TEST(BackgroundRelease, WaitsForEveryOverlappingBuildToEnd)
{
    // The optionals let the test choose when each build ends: in_place constructs it here and
    // reset() destroys it.
    std::optional<LargeBuild> first(std::in_place);
    std::optional<LargeBuild> second(std::in_place);
    const std::weak_ptr<int> seen = releasedValue();
    // With the background work already waited for, a value still alive is being held for the
    // builds and isn't just late.
    VeskKitCore::waitForBackgroundWork();
    EXPECT_FALSE(seen.expired());

    first.reset();
    VeskKitCore::waitForBackgroundWork();
    EXPECT_FALSE(seen.expired()) << "freed while a build still ran";

    second.reset();
    EXPECT_FALSE(LargeBuild::running());
    VeskKitCore::waitForBackgroundWork();
    EXPECT_TRUE(seen.expired()) << "kept after the last build ended";
}

TEST(BackgroundRelease, BuildsOnOtherThreadsHoldTheReleaseToo)
{
    std::atomic<bool> started{false};
    std::atomic<bool> finish{false};
    std::thread builder([&] {
        const LargeBuild build;
        started = true;
        while (!finish)
            std::this_thread::yield();
    });
    // The value may be let go only once the builder has its LargeBuild; earlier it could be freed
    // at once and the first check would fail.
    while (!started)
        std::this_thread::yield();
    const std::weak_ptr<int> seen = releasedValue();
    VeskKitCore::waitForBackgroundWork();
    EXPECT_FALSE(seen.expired());
    finish = true;
    // After the join the builder's lambda has ended and its LargeBuild is destroyed, so nothing
    // holds the value any longer.
    builder.join();
    VeskKitCore::waitForBackgroundWork();
    EXPECT_TRUE(seen.expired());
}

TEST(BackgroundRelease, AWaitForQuietEndsWithTheLastBuild)
{
    std::optional<LargeBuild> build(std::in_place);
    std::atomic<bool> quiet{false};
    std::thread waiter([&] { quiet = LargeBuild::waitUntilNoneRuns(std::chrono::minutes(1)); });
    // The build may end before or after the waiter starts waiting, and the answer must be true in
    // both orders.
    build.reset();
    waiter.join();
    EXPECT_TRUE(quiet.load());
}

TEST(BackgroundRelease, AWaitForQuietGivesUpAfterItsLimit)
{
    const LargeBuild build;
    // Starts as true, so that only a false returned by the wait can satisfy the check.
    std::atomic<bool> quiet{true};
    std::thread waiter([&] { quiet = LargeBuild::waitUntilNoneRuns(std::chrono::milliseconds(1)); });
    waiter.join();
    EXPECT_FALSE(quiet.load());
}
