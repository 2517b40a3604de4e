/*
 * Carries events from the thread that stored a change to the main thread. For three of them the
 * first value fills a slot and posts a delivery, later values join the one in the slot, and the
 * delivery empties the slot and emits. The others post one delivery per call. Posted closures hold
 * the shared state weakly, so a waiting delivery does not keep the events object alive.
 */
#include "TolvaCore/Library/Changes/LibraryEventPoster.h"

#include "VeskKitCore/Dispatch/MainScheduler.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace Tolva {

// The waiting values behind `mutex`, taken by any poster and by the delivery on the main thread; the
// events object is emitted from on the main thread only.
struct LibraryEventPoster::State {
    // A value waiting for its turn, with the scheduler installation its delivery was posted under.
    template <class Value>
    struct Waiting {
        // Set while a delivery is due for this slot, and empty otherwise.
        std::optional<std::uint64_t> installation;
        Value value{};
    };

    LibraryEvents events;
    std::mutex mutex;
    Waiting<LibraryChangePayload> changed;
    Waiting<bool> updateStarted;
    Waiting<bool> playlistsChanged;

    // Joins the value to one waiting under the scheduler installed now, or posts its delivery.
    template <class Value, class Join>
    static void coalesce(const std::shared_ptr<State>& state, Waiting<Value> State::*slot, const Value& incoming, Join join,
                         void (LibraryEvents::*signal)(Value))
    {
        {
            std::lock_guard lock(state->mutex);
            Waiting<Value>& waiting = (*state).*slot;
            const std::uint64_t installation = VeskKitCore::MainScheduler::installation();
            // An equal number means the delivery already posted will pick up the joined value.
            // With 1 waiting and 2 installed now, the scheduler was replaced in between: the old
            // value is overwritten and a new delivery is posted, instead of waiting for one that
            // may not come.
            if (waiting.installation == installation) {
                waiting.value = join(waiting.value, incoming);
                return;
            }
            waiting.installation = installation;
            waiting.value = incoming;
        }
        // Posted after the lock is released; a thread that arrives in between finds the slot
        // filled and joins it.
        VeskKitCore::MainScheduler::current().post([weak = std::weak_ptr<State>(state), slot, signal] {
            const auto living = weak.lock();
            if (!living)
                return;
            TOLVA_ASSERT_MAIN_THREAD();
            Value value;
            {
                std::lock_guard lock(living->mutex);
                Waiting<Value>& waiting = (*living).*slot;
                // The slot is freed and its value taken under one lock, so a change arriving
                // afterwards posts its own delivery and none is lost. The emission follows outside
                // the lock, because a receiver may report a further change and would otherwise
                // deadlock.
                waiting.installation.reset();
                value = std::move(waiting.value);
            }
            (living->events.*signal)(value);
        });
    }
};

LibraryEventPoster::LibraryEventPoster() : state_(std::make_shared<State>())
{
}

LibraryEvents& LibraryEventPoster::events() const
{
    return state_->events;
}

void LibraryEventPoster::changed(const LibraryChangePayload& payload) const
{
    State::coalesce(state_, &State::changed, payload, &LibraryChangePayload::merged, &LibraryEvents::changed);
}

void LibraryEventPoster::writeFailed(const QString& message) const
{
    emitNextTurn([message](LibraryEvents& events) { emit events.writeFailed(message); });
}

void LibraryEventPoster::flagsEdited() const
{
    emitNextTurn([](LibraryEvents& events) { emit events.flagsEdited(); });
}

void LibraryEventPoster::fileUnreadable() const
{
    emitNextTurn([](LibraryEvents& events) { emit events.fileUnreadable(); });
}

void LibraryEventPoster::recoveryNeeded(const QVariantList& discrepancies) const
{
    emitNextTurn([discrepancies](LibraryEvents& events) { emit events.recoveryNeeded(discrepancies); });
}

void LibraryEventPoster::emitNextTurn(std::function<void(LibraryEvents&)> emission) const
{
    // Two calls before the same turn give two signals. The emission owns copies of its arguments,
    // as the caller's may be gone when it runs.
    VeskKitCore::MainScheduler::current().post([weak = std::weak_ptr<State>(state_), emission = std::move(emission)] {
        if (const auto living = weak.lock()) {
            TOLVA_ASSERT_MAIN_THREAD();
            emission(living->events);
        }
    });
}

void LibraryEventPoster::updateStarted(bool userRequested) const
{
    State::coalesce(state_, &State::updateStarted, userRequested, [](bool, bool latest) { return latest; },
                    &LibraryEvents::updateStarted);
}

void LibraryEventPoster::playlistsChanged(bool fromSmartPlaylists) const
{
    State::coalesce(state_, &State::playlistsChanged, fromSmartPlaylists, [](bool, bool latest) { return latest; },
                    &LibraryEvents::playlistsChanged);
}

} // namespace Tolva
