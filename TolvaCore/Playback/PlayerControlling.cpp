/*
 * Gives callers a player they can call without a null check. shared() offers a player whose
 * commands do nothing as the fallback for when none is installed; install() sets the real one.
 */
#include "TolvaCore/Playback/PlayerControlling.h"

#include "TolvaCore/Foundation/InstalledService.h"

namespace Tolva {

namespace {
class DetachedPlayer final : public PlayerControlling {
public:
    void play() override {}
    void playSongs(const SongList&, const SongPtr&, bool) override {}
    void shufflePlayAll(const SongPtr&, bool) override {}
    void addToQueue(const SongList&, bool) override {}
};
} // namespace

PlayerControlling& PlayerControlling::shared()
{
    static DetachedPlayer detached;
    return InstalledService<PlayerControlling>::orFallback(detached);
}

void PlayerControlling::install(PlayerControlling* player)
{
    InstalledService<PlayerControlling>::install(player);
}

} // namespace Tolva
