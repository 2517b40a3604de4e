#pragma once

#include <functional>
#include <utility>

namespace Tolva {

// Objects that show the like and skip state of one library item and offer its menu (the library menu
// button; rows and tiles carry the same state as model data). The owner supplies where the state comes
// from; menus call refreshState() after changing it.
class LibraryMenuPresenting {
public:
    struct LikeSkipState {
        bool isLiked = false;
        bool isSkipped = false;
    };
    using StateUpdateBlock = std::function<LikeSkipState()>;

    virtual ~LibraryMenuPresenting() = default;

    bool isLiked() const { return isLiked_; }
    void setLiked(bool liked) { isLiked_ = liked; }
    bool isSkipped() const { return isSkipped_; }
    void setSkipped(bool skipped) { isSkipped_ = skipped; }
    const StateUpdateBlock& stateUpdateBlock() const { return stateUpdateBlock_; }
    void setStateUpdateBlock(StateUpdateBlock block) { stateUpdateBlock_ = std::move(block); }

    // Reads the state through the block (neither liked nor skipped without one), then shows it.
    void refreshState();
    // Forgets the block and the state, then shows it.
    void resetState();

    virtual void updateBadges() = 0;
    virtual void setLoading(bool loading) = 0;

private:
    bool isLiked_ = false;
    bool isSkipped_ = false;
    StateUpdateBlock stateUpdateBlock_;
};

} // namespace Tolva
