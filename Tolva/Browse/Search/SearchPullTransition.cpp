/*
 * Turns a list's scroll offsets into pull progress, an armed flag and cues, passed on through
 * whichever presentation callbacks are set. scrolled() opens the session, endedDragging() presents
 * the search if pulled far enough, and the session closes there or, when a glide follows, in
 * endedGliding(). The last progress also decides whether moves during a glide count.
 */
#include "Tolva/Browse/Search/SearchPullTransition.h"

namespace Tolva {

void SearchPullTransition::scrolled(double offset)
{
    const bool presented = presentation_.isPresented && presentation_.isPresented();
    // The bounce back of a glide that began without progress does not move the search.
    if (presented || (isGliding_ && previousProgress_ <= 0.0))
        return;
    beginSession();
    double progress = 0.0;
    if (offset <= -pullDistance) {
        const bool wasArmed = willTriggerSearch_;
        willTriggerSearch_ = true;
        progress = 1.0;
        if (!wasArmed && !isGliding_)
            cue(Cue::medium);
    } else if (offset <= 0.0) {
        const bool wasArmed = willTriggerSearch_;
        willTriggerSearch_ = false;
        // Runs from 0 at offset 0 towards 1 at -52: an offset of -26 gives 0.5.
        progress = offset / -pullDistance;
        if (wasArmed && !isGliding_)
            cue(Cue::light);
    }
    previousProgress_ = progress;
    if (presentation_.setProgress)
        presentation_.setProgress(progress);
}

void SearchPullTransition::endedDragging(double offset, bool willGlide)
{
    if (offset <= -pullDistance && presentation_.present)
        presentation_.present();
    if (!willGlide)
        endSession();
    isGliding_ = willGlide;
}

void SearchPullTransition::endedGliding()
{
    // Cleared before endSession(), which gives its light cue for an armed pull only outside a
    // glide.
    isGliding_ = false;
    endSession();
}

void SearchPullTransition::beginSession()
{
    inSession_ = true;
}

void SearchPullTransition::endSession()
{
    inSession_ = false;
    if (willTriggerSearch_ && !isGliding_)
        cue(Cue::light);
    willTriggerSearch_ = false;
    if (!(presentation_.isPresented && presentation_.isPresented()) && presentation_.updateScrim)
        presentation_.updateScrim();
}

void SearchPullTransition::cue(Cue cue) const
{
    if (presentation_.cue)
        presentation_.cue(cue);
}

} // namespace Tolva
