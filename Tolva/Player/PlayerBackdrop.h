#pragma once

#include <QImage>

namespace Tolva::PlayerBackdrop {

// The soft picture behind the full-screen player: the artwork at most 600 pixels across, heavily
// blurred, saturated and darkened so light text stays readable on it. Safe on any thread; made off the
// GUI thread.
QImage make(const QImage& artwork);
inline constexpr int maximumSide = 600;

} // namespace Tolva::PlayerBackdrop
