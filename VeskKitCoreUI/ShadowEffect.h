#pragma once

#include "VeskKitCore/Graphics/Shadow.h"

class QWidget;

namespace VeskKitCore {

// Gives the widget the shadow as a drop-shadow effect, replacing its graphics effect; an invisible
// shadow (Shadow::none()) removes a drop shadow it had.
void applyShadow(const Shadow& shadow, QWidget* widget);

} // namespace VeskKitCore
