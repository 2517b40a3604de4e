#pragma once

#include <functional>

namespace Tolva {

// Pulling a library list down past its top opens the search: the pull's depth drives the search's
// appearance, a pull deep enough arms it (a strong cue on the way in, a light one on the way back), and
// letting go while armed presents it. Used by the compact layout's lists; the regular layout opens the
// search from its field. One session lasts from the first move of a pull to its end (or the end of the
// glide after it). GUI thread; keeps no reference to any list.
class SearchPullTransition {
public:
    // How far beyond the rest position the pull arms the search.
    static constexpr double pullDistance = 52.0;
    // A list at rest at its top sits this far above the point where progress begins.
    static constexpr double restOffset = 24.0;

    enum class Cue { medium, light };
    struct Presentation {
        std::function<bool()> isPresented;
        std::function<void(double progress)> setProgress; // 0 … 1
        std::function<void()> present;
        std::function<void()> updateScrim;
        std::function<void(Cue cue)> cue; // the feedback of crossing the arming point
    };

    explicit SearchPullTransition(Presentation presentation) : presentation_(std::move(presentation)) {}

    // The normalised offset of a list: its offset from the top of its content (negative when pulled past
    // it) plus the rest offset.
    static double normalisedOffset(double contentOffsetFromTop) { return contentOffsetFromTop + restOffset; }

    // The list moved; `offset` is its normalised offset.
    void scrolled(double offset);
    // The pull was let go; `willGlide` when the list keeps moving by itself.
    void endedDragging(double offset, bool willGlide);
    // The glide after a pull stopped.
    void endedGliding();

    bool isArmed() const { return willTriggerSearch_; }
    bool isInSession() const { return inSession_; }
    double progress() const { return previousProgress_; }

private:
    void beginSession();
    void endSession();
    void cue(Cue cue) const;

    Presentation presentation_;
    bool isGliding_ = false;
    double previousProgress_ = 0.0;
    bool inSession_ = false;
    bool willTriggerSearch_ = false;
};

} // namespace Tolva
