/*
 * Gives each kind of work its own coalesced call, which looks up its handler when it runs, not
 * when it is requested.
 */
#include "TolvaCore/Library/Changes/LibraryDeferredWork.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

namespace {
using Call = VeskKitCore::CoalescedCall;
} // namespace

// The calls stand in the order of the Work values, which index both arrays; a case added or moved
// in one place only would run another's handler.
LibraryDeferredWork::LibraryDeferredWork()
    : calls_{Call{[this] { run(Work::update); }}, Call{[this] { run(Work::convergence); }},
             Call{[this] { run(Work::save); }, Call::When::whenIdle}, Call{[this] { run(Work::utilityLists); }}}
{
}

void LibraryDeferredWork::request(Work work) const
{
    calls_[static_cast<std::size_t>(work)].request();
}

bool LibraryDeferredWork::isPending(Work work) const
{
    return calls_[static_cast<std::size_t>(work)].isPending();
}

void LibraryDeferredWork::perform(Work work, std::function<void()> handler)
{
    TOLVA_ASSERT_MAIN_THREAD();
    handlers_[static_cast<std::size_t>(work)] = std::move(handler);
}

void LibraryDeferredWork::run(Work work) const
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Work without a handler passes with no effect.
    if (const auto& handler = handlers_[static_cast<std::size_t>(work)])
        handler();
}

} // namespace Tolva
