#pragma once

#include <optional>

namespace VeskKitCore {

// Pixels per point of the primary screen: what every image the kit draws is rendered at. 1 without a
// screen (no GUI application). Callable from any thread.
double mainScreenScale();

// Tests pin the scale so that pixel sizes do not depend on the machine; none restores the screen's.
void setMainScreenScaleOverride(std::optional<double> scale);

} // namespace VeskKitCore
