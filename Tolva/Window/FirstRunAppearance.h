#pragma once

namespace Tolva::FirstRunAppearance {

// The look a new installation starts with, written once each time the regular layout appears and its
// flag is not yet set: at regular width the light theme is the gray one; on the desktop the theme follows
// the system's, with the default tint, the gray light and dark themes, glass on and an absolute scrubber.
// A desktop window of regular width runs both, the desktop's light theme winning. Each write is announced.
void applyIfNeeded(bool regularWidth, bool desktop);

} // namespace Tolva::FirstRunAppearance
