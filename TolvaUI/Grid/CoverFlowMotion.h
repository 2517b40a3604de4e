#pragma once

#include "TolvaUI/Grid/CoverFlow.h"
#include "TolvaUI/Grid/IndexedTweens.h"

namespace Tolva {

// How a cover-flow tile follows its layout: new attributes animate from what the tile shows to the new
// tilt, depth, offset and perspective, linearly over coverFlowAnimationDuration of their scroll velocity
// (times the kit's animation scale), so a slow scroll glides and a fast one, or a jump, snaps.
// GUI thread only.
class CoverFlowMotion {
public:
    explicit CoverFlowMotion(RowAnimationClock& clock) : motions_(clock) {}

    // What the tile shows in this paint for the attributes the layout gives it.
    CoverFlowAttributes shown(const QModelIndex& index, const CoverFlowAttributes& target);
    // The tile left cover flow: its next attributes show at once.
    void forget(const QModelIndex& index) { motions_.forget(index); }

private:
    using Motions = IndexedTweens<CoverFlowAttributes>;
    static CoverFlowAttributes at(const Motions::Tween& motion);

    Motions motions_;
};

} // namespace Tolva
