#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Pictures {

// The settings window (its first screen, the Player screen, Library Sections and the icon chooser), a help
// window, the About window, the diagnostics window and the what's-new panel, in the current theme.
void saveSettingsPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
