#pragma once

#include "VeskKitCoreUI/TapAction.h"

namespace VeskKit {

// Closures on any button besides its tap action (VeskKitCore::setTapAction): one run when the button
// is pressed down, one when a press is lifted, inside or cancelled; a lift runs before the tap action.
// Setting an empty closure removes it.
using VeskKitCore::setTapAction;
using VeskKitCore::tapAction;
void setTouchDownAction(QAbstractButton* button, VeskKitCore::TapAction action);
VeskKitCore::TapAction touchDownAction(const QAbstractButton* button);
void setTouchLiftAction(QAbstractButton* button, VeskKitCore::TapAction action);
VeskKitCore::TapAction touchLiftAction(const QAbstractButton* button);

} // namespace VeskKit
