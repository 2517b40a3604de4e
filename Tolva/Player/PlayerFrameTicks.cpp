/*
 * Keeps at most one periodic observer registered with the player. Whether the token holds a value
 * is the whole state, so repeating a wish changes nothing.
 */
#include "Tolva/Player/PlayerFrameTicks.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"

namespace Tolva {

PlayerFrameTicks::PlayerFrameTicks(std::weak_ptr<HybridPlayer> player, std::function<void()> tick)
    : player_(std::move(player)), tick_(std::make_shared<std::function<void()>>(std::move(tick)))
{
}

PlayerFrameTicks::~PlayerFrameTicks() { setWanted(false); }

bool PlayerFrameTicks::setWanted(bool wanted)
{
    auto p = player_.lock();
    // Once the player is gone each wish counts as unwanted, and the token is dropped without a
    // removal call.
    wanted = wanted && p;
    if (wanted == token_.has_value())
        return false;
    if (!wanted) {
        if (p)
            p->removeTimeObserver(*token_);
        token_.reset();
        return false;
    }
    // The ticker holds the tick weakly: a tick due while its holder goes does nothing.
    token_ = p->addPeriodicTimeObserver(interval, [tick = std::weak_ptr<std::function<void()>>(tick_)](double) {
        // Pinning keeps the function alive while it runs, even if it destroys its holder.
        if (auto pinned = tick.lock())
            (*pinned)();
    });
    return true;
}

} // namespace Tolva
