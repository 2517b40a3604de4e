#pragma once

#include <QColor>

namespace Tolva {

// The settings the program writes before the user has chosen anything. The theme's default tint is
// the caller's (the screens own it).
namespace InitialDefaults {

// At the first launch only ("launchCount" 0 and "didSetInitialDefaults" false), in this order:
// "Follows system theme", "Tint color", "Tint color preference", "Play albums on repeat",
// "Enable tab scroll transition", "Album grouping in library", then "didSetInitialDefaults" true.
// Answers whether it wrote.
bool writeFirstLaunchValues(const QColor& defaultTint);

// At every launch until done ("didSetInitialUtilityLists" false): the recently played and recently
// added lists are offered, then "didSetInitialUtilityLists" true. Answers whether it wrote.
bool writeInitialUtilityLists();

// The main window's own one-time values on the desktop: "Follows system theme", "Tint color",
// "preferredLightTheme", "preferredDarkTheme" and "playerScrubberIsAbsolute". The window guards it.
void writeDesktopWindowValues(const QColor& defaultTint);

} // namespace InitialDefaults
} // namespace Tolva
