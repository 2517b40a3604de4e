#pragma once

class QWidget;

namespace Tolva {

// Gives every themable widget under the root (the root first, parents before their children) its
// themeDidChange(), and repaints item views so their rows and tiles read the new colours.
void propagateThemeChange(QWidget* root);

// From now on, each "Theme data changed" re-tints the now-playing frames when the tint changed and
// walks every window as above. Idempotent; GUI thread.
void installThemePropagation();

} // namespace Tolva
