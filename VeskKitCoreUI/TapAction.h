#pragma once

#include <functional>

class QAbstractButton;

namespace VeskKitCore {

using TapAction = std::function<void(QAbstractButton&)>;

// The closure a button runs, with itself, when clicked. Setting one replaces the previous; an empty one
// removes it.
void setTapAction(QAbstractButton* button, TapAction action);
TapAction tapAction(const QAbstractButton* button);

} // namespace VeskKitCore
