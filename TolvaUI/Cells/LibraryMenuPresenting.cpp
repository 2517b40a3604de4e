/*
 * Pulls the like and skip flags from the owner's callback, or clears both along with the callback,
 * then has the subclass redraw its badges.
 */
#include "TolvaUI/Cells/LibraryMenuPresenting.h"

namespace Tolva {

void LibraryMenuPresenting::refreshState()
{
    const LikeSkipState state = stateUpdateBlock_ ? stateUpdateBlock_() : LikeSkipState{};
    isLiked_ = state.isLiked;
    isSkipped_ = state.isSkipped;
    updateBadges();
}

void LibraryMenuPresenting::resetState()
{
    stateUpdateBlock_ = nullptr;
    isLiked_ = false;
    isSkipped_ = false;
    updateBadges();
}

} // namespace Tolva
