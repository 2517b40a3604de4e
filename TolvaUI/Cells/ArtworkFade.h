#pragma once

#include "TolvaUI/Cells/RowAnimationClock.h"

#include <QHash>
#include <QModelIndex>

#include <optional>

namespace Tolva {

// Artwork fades in over the placeholder when it arrives after a row or tile was painted with the
// placeholder. Artwork already there at the first paint, one artwork replacing another, a suppressed
// fade and a return to the placeholder all show at once. GUI thread only.
class ArtworkFade {
public:
    // Seconds, times the kit's animation scale.
    static constexpr double seconds = 0.12;

    explicit ArtworkFade(RowAnimationClock& clock) : clock_(clock) {}

    // The artwork's opacity over the placeholder in this paint of the row (1 when nothing fades).
    // `artworkKey` tells the artwork painted apart from others, 0 standing for the placeholder. A row
    // whose model answers true for CellRoles::suppressesArtworkFade takes new artwork at once.
    double opacity(const QModelIndex& index, qint64 artworkKey);

private:
    struct Shown {
        qint64 key = 0;
        std::optional<RowAnimationClock::TimePoint> fadeStart;
        double duration = 0.0;
    };
    void prune();

    RowAnimationClock& clock_;
    // Rows by position: a row that moves may fade once more, which is harmless.
    QHash<QModelIndex, Shown> shown_;
};

} // namespace Tolva
