#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

class HybridPlayer;

// A frame tick from the player's position ticker, held while wanted: the ticker runs no timer while
// the player is paused or stopped, so neither does a holder. Removed when no longer wanted or when the
// holder goes. Main thread only.
class PlayerFrameTicks {
public:
    PlayerFrameTicks(std::weak_ptr<HybridPlayer> player, std::function<void()> tick);
    ~PlayerFrameTicks();
    PlayerFrameTicks(const PlayerFrameTicks&) = delete;
    PlayerFrameTicks& operator=(const PlayerFrameTicks&) = delete;

    // True when the tick was just added.
    bool setWanted(bool wanted);
    bool isWanted() const { return token_.has_value(); }
    static constexpr double interval = 1.0 / 60.0;

private:
    std::weak_ptr<HybridPlayer> player_;
    std::shared_ptr<std::function<void()>> tick_;
    std::optional<int> token_;
};

} // namespace Tolva
