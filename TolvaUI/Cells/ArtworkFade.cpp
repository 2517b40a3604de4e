/*
 * Answers at each paint how opaque a row's artwork is over the placeholder. It remembers per index
 * the key last painted. A change from key 0 to another key starts a timed fade and asks the clock
 * for repaints, and later paints read the fade's progress until it ends.
 */
#include "TolvaUI/Cells/ArtworkFade.h"

#include "TolvaUI/Cells/CellRoles.h"

#include "VeskKit/Motion/Animator.h"

namespace Tolva {

namespace {
// Rows remembered; far more than a screen holds.
constexpr qsizetype capacity = 4096;
} // namespace

double ArtworkFade::opacity(const QModelIndex& index, qint64 artworkKey)
{
    auto found = shown_.find(index);
    if (found == shown_.end()) {
        if (shown_.size() >= capacity)
            prune();
        shown_.insert(index, Shown{artworkKey, std::nullopt, 0.0});
        return 1.0;
    }
    Shown& shown = *found;
    if (shown.key != artworkKey) {
        const bool overPlaceholder = shown.key == 0;
        shown.key = artworkKey;
        shown.fadeStart.reset();
        const double duration = seconds * VeskKit::animationDurationScale();
        // The model is asked only when a fade would start, not on every paint.
        if (overPlaceholder && artworkKey != 0 && duration > 0.0
            && !index.data(CellRoles::suppressesArtworkFade).toBool()) {
            shown.fadeStart = RowAnimationClock::now();
            shown.duration = duration;
            clock_.repaintFor(index, *shown.fadeStart, duration);
        }
    }
    if (!shown.fadeStart)
        return 1.0;
    const double progress = RowAnimationClock::progress(*shown.fadeStart, shown.duration);
    if (progress >= 1.0)
        shown.fadeStart.reset();
    return progress;
}

void ArtworkFade::prune()
{
    // Only rows in mid-fade are kept. A dropped row counts as first seen at its next paint, so its
    // artwork shows at full opacity.
    for (auto it = shown_.begin(); it != shown_.end();)
        it = it->fadeStart ? std::next(it) : shown_.erase(it);
}

} // namespace Tolva
