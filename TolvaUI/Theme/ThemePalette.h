#pragma once

#include <QPalette>

namespace Tolva {

struct Theme;

// The widgets' palette for a theme, every colour opaque: windows and fields on the content background,
// buttons a shade towards the contrast colour, text in the theme's text colours, selection in its tint.
QPalette themePalette(const Theme& theme);

// Gives the application the current theme's palette and style, so that every window follows the theme:
// dialogs, sheets, menus and the menu bar as much as the main window. GUI thread.
void applyThemeToApplication();

} // namespace Tolva
