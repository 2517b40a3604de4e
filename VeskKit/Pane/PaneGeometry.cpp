/*
 * Does the arithmetic of a horizontal strip of panes. Offsets are counted in panes, so 1.25 means
 * the strip has moved left by one and a quarter pane widths. The pan functions turn a drag and its
 * release into an offset and a destination, paneStates turns an offset into the state of each
 * pane, and covering turns a progress into the look of a pane. Nothing is remembered between
 * calls, so the caller passes the previous states back in.
 */
#include "VeskKit/Pane/PaneGeometry.h"

#include <algorithm>
#include <cmath>

namespace VeskKit::PaneGeometry {

const char* stackStateName(StackState state)
{
    switch (state) {
    case StackState::offscreenLeft: return "offscreenLeft";
    case StackState::transitioningLeft: return "transitioningLeft";
    case StackState::visible: return "visible";
    case StackState::transitioningRight: return "transitioningRight";
    case StackState::offscreenRight: return "offscreenRight";
    }
    return "visible";
}

double paneWidth(double containerWidth, int panesPerScreen)
{
    return std::max(0.0, containerWidth) / std::max(1, panesPerScreen);
}

int firstVisibleIndex(double offset)
{
    // A plain cast would truncate towards zero; floor gives -1 for -0.1, so a strip pulled past
    // its left end yields an index that callers must clamp.
    return int(std::floor(offset));
}

int lastVisibleIndex(double offset, int panesPerScreen, int count)
{
    const double last = std::ceil(std::min(double(count - 1), offset + std::max(1, panesPerScreen) - 1));
    return std::min(int(last), std::max(count - 1, 0));
}

int scrollTarget(int index, int panesPerScreen, int count)
{
    // With five panes and two per screen, index 4 gives 3. With fewer panes than fit, the inner
    // bound is negative and the result is 0.
    return std::max(0, std::min(count - std::max(1, panesPerScreen), index));
}

double rubberBanded(double q, int count)
{
    const double last = count - 1;
    if (count > 0 && q > last) {
        const double d = q - last;
        // One pane too far gives d = 1 and an excess of 1/6; longer drags approach 1/3.
        return last + d / (3.0 * (d + 1.0));
    }
    if (q < 0.0)
        return q / (3.0 * (1.0 - q));
    return q;
}

double panOffset(double initialOffset, double translation, double width, int count)
{
    if (!(width > 0.0))
        return rubberBanded(initialOffset, count);
    return rubberBanded(initialOffset - translation / width, count);
}

int panDestination(double offset, double initialOffset, double velocity, double initialVelocity, int count)
{
    double c = 0.0;
    if (std::abs(velocity) >= flickSpeed) {
        // A pan that caught the strip at 1.4 counts from pane 2: a flick right lands on 1, while a
        // flick left reaches 3 only if the pan also began leftwards, and otherwise settles on 2.
        c = std::ceil(initialOffset);
        if (velocity > 0.0)
            c -= 1.0;
        else if (initialVelocity < 0.0)
            c += 1.0;
    } else {
        c = std::round(offset);
    }
    return int(std::max(0.0, std::min(double(count - 1), c)));
}

std::vector<PaneState> paneStates(double p, int n, int count, bool final, const std::vector<StackState>& oldStates)
{
    n = std::max(1, n);
    // For p = 1.25, n = 2 and five panes, pane 1 is transitioningLeft at progress 0.75, pane 2
    // visible and pane 3 transitioningRight.
    const int left = int(std::floor(p));
    const int e = std::max(left, 0);
    const int r = left + n;
    // The pane coming in from the right, if any (-1: none).
    const int right = (r == e || r >= count) ? -1 : r;
    const double f = p - e;

    std::vector<PaneState> states(std::max(0, count));
    for (int i = 0; i < count; ++i) {
        PaneState& s = states[size_t(i)];
        const StackState old = i < int(oldStates.size()) ? oldStates[size_t(i)] : StackState::visible;
        if (i < e) {
            s.state = StackState::offscreenLeft;
            // Holds for the one pass in which the pane's old state is not yet offscreenLeft.
            s.preventsHiding = i == e - 1 && !final && old != StackState::offscreenLeft;
            s.appearingProgress = 0.0;
        } else if (i == e) {
            s.state = final ? StackState::visible : StackState::transitioningLeft;
            s.appearingProgress = final ? 1.0 : 1.0 - f;
        } else if (i == right && !final) {
            s.state = StackState::transitioningRight;
        } else {
            s.state = i < r ? StackState::visible : StackState::offscreenRight;
        }
        s.backActsAsClose = backActsAsClose(i, e, n);
    }
    return states;
}

Covering covering(double x, bool isModal, double width, double pushedScale, double pushedOffset)
{
    Covering result;
    // c is the covered share. At x = 0.25, width 400, scale 0.96 and offset 0, it is 0.75:
    // translation 300, scale 0.97.
    const double c = x >= 0.0 ? 1.0 - std::min(x, 1.0) : 1.0;
    result.overlayAlpha = isModal ? c / 2.0 : c;
    const double q = isModal ? 1.0 : pushedScale;
    const double m = isModal ? 0.25 : pushedOffset;
    result.translation = std::max(0.0, width) * (1.0 - m) * c;
    result.scale = 1.0 - (1.0 - q) * c;
    result.shadowOffset = result.translation;
    result.shadowOpacity = 0.1 * x;
    return result;
}

double deviceCornerRadius(std::optional<double> keyWindowWidth, int major)
{
    if (!keyWindowWidth)
        return 0.0;
    const double w = *keyWindowWidth;
    if (w == 375.0 || w == 414.0)
        return major >= 13 ? 42.0 : 39.0;
    if (w == 390.0)
        return 46.0;
    if (w == 428.0)
        return 51.0;
    if (w == 393.0 || w == 430.0)
        return 53.0;
    if (w == 440.0 || w == 402.0 || w == 420.0)
        return 62.0;
    return 0.0;
}

bool backActsAsClose(int index, int firstVisible, int panesPerScreen)
{
    return index > firstVisible && panesPerScreen != 1;
}

} // namespace VeskKit::PaneGeometry
