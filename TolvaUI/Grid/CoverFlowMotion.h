#pragma once

#include "TolvaUI/Cells/RowAnimationClock.h"
#include "TolvaUI/Grid/CoverFlow.h"

#include <QHash>
#include <QModelIndex>

namespace Tolva {

// How a cover-flow tile follows its layout: new attributes animate from what the tile shows to the new
// tilt, depth, offset and perspective, linearly over coverFlowAnimationDuration of their scroll velocity
// (times the kit's animation scale), so a slow scroll glides and a fast one, or a jump, snaps.
// GUI thread only.
class CoverFlowMotion {
public:
    explicit CoverFlowMotion(RowAnimationClock& clock) : clock_(clock) {}

    // What the tile shows in this paint for the attributes the layout gives it.
    CoverFlowAttributes shown(const QModelIndex& index, const CoverFlowAttributes& target);
    // The tile left cover flow: its next attributes show at once.
    void forget(const QModelIndex& index);

private:
    struct Motion {
        CoverFlowAttributes from;
        CoverFlowAttributes to;
        RowAnimationClock::TimePoint start;
        double duration = 0.0;
    };
    static CoverFlowAttributes at(const Motion& motion);
    void prune();

    RowAnimationClock& clock_;
    QHash<QModelIndex, Motion> motions_;
};

} // namespace Tolva
