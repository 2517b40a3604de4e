#pragma once

#include "TolvaUI/Cells/RowAnimationClock.h"
#include "TolvaUI/Grid/CoverFlow.h"

#include <QHash>
#include <QModelIndex>

namespace Tolva {

// The labels and play button of cover-flow tiles fade to what the tile should show (it became or stopped
// being the centred tile, its artwork came or went) over `seconds`, times the animation multiplier setting
// and the kit's animation scale; a tile seen for the first time shows its labels at once. GUI thread only.
class CoverFlowLabelFade {
public:
    static constexpr double seconds = 0.2;

    explicit CoverFlowLabelFade(RowAnimationClock& clock) : clock_(clock) {}

    // The alphas the tile shows in this paint, for the alphas it should show.
    CoverFlowLabels shown(const QModelIndex& index, const CoverFlowLabels& target);
    // The tile left cover flow: its next labels show at once.
    void forget(const QModelIndex& index);

private:
    struct Fade {
        CoverFlowLabels from;
        CoverFlowLabels to;
        RowAnimationClock::TimePoint start;
        double duration = 0.0;
    };
    static CoverFlowLabels at(const Fade& fade);
    void prune();

    RowAnimationClock& clock_;
    QHash<QModelIndex, Fade> fades_;
};

} // namespace Tolva
