#pragma once

#include "TolvaUI/Grid/CoverFlow.h"
#include "TolvaUI/Grid/IndexedTweens.h"

namespace Tolva {

// The labels and play button of cover-flow tiles fade to what the tile should show (it became or stopped
// being the centred tile, its artwork came or went) over `seconds`, times the animation multiplier setting
// and the kit's animation scale; a tile seen for the first time shows its labels at once. GUI thread only.
class CoverFlowLabelFade {
public:
    static constexpr double seconds = 0.2;

    explicit CoverFlowLabelFade(RowAnimationClock& clock) : fades_(clock) {}

    // The alphas the tile shows in this paint, for the alphas it should show.
    CoverFlowLabels shown(const QModelIndex& index, const CoverFlowLabels& target);
    // The tile left cover flow: its next labels show at once.
    void forget(const QModelIndex& index) { fades_.forget(index); }

private:
    using Fades = IndexedTweens<CoverFlowLabels>;
    static CoverFlowLabels at(const Fades::Tween& fade);

    Fades fades_;
};

} // namespace Tolva
