#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Pictures {

// The settings window (its first screen, the Player screen and Library Sections), a help window and the
// About window, in the current theme.
void saveSettingsPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
