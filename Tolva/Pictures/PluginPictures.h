#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Pictures {

// The desktop plug-in's settings window and up-next panel, with the plug-in loaded from the program's
// own plug-in folder as the program loads it; nothing when it is not there.
void savePluginPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
