/*
 * Counts the large builds in progress and holds back releases handed in meanwhile. The last build
 * to end takes the held list under the gate's mutex, wakes the waiters and sends the list to the
 * background as one job. With no build running, a release goes there directly.
 */
#include "VeskKitCore/Dispatch/BackgroundRelease.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace VeskKitCore {

namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable quiet;
    int builds = 0;                            // under mutex
    std::vector<std::function<void()>> held;   // under mutex: releases waiting for the builds to end
};

Gate& gate()
{
    // Never destroyed: a build may end while the process ends.
    static Gate* shared = new Gate;
    return *shared;
}

void releaseAll(std::vector<std::function<void()>> releases)
{
    if (releases.empty())
        return;
    inBackground([releases = std::move(releases)]() mutable {
        for (std::function<void()>& release : releases)
            release();
        releases.clear();
    });
}

} // namespace

LargeBuild::LargeBuild()
{
    const std::lock_guard lock(gate().mutex);
    ++gate().builds;
}

LargeBuild::~LargeBuild()
{
    std::vector<std::function<void()>> due;
    {
        const std::lock_guard lock(gate().mutex);
        // Builds may overlap: going from 2 to 1 leaves the list held, going from 1 to 0 empties
        // it.
        if (--gate().builds == 0)
            due.swap(gate().held);
    }
    gate().quiet.notify_all();
    releaseAll(std::move(due));
}

bool LargeBuild::running()
{
    const std::lock_guard lock(gate().mutex);
    return gate().builds > 0;
}

bool LargeBuild::waitUntilNoneRuns(std::chrono::milliseconds limit)
{
    TOLVA_ASSERT_OFF_MAIN_THREAD();
    std::unique_lock lock(gate().mutex);
    return gate().quiet.wait_for(lock, limit, [] { return gate().builds == 0; });
}

void BackgroundReleaseDetail::releaseWhenNoLargeBuild(std::function<void()> release)
{
    {
        const std::lock_guard lock(gate().mutex);
        // Count and list are handled under one lock; otherwise the last build could end in between
        // and leave this release held until another build ends.
        if (gate().builds > 0) {
            gate().held.push_back(std::move(release));
            return;
        }
    }
    inBackground(std::move(release));
}

} // namespace VeskKitCore
