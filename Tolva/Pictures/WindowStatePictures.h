#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Tolva {
class MainWindow;
}

namespace Pictures {

// The regular layout with a second pane opened beside Songs, with the inspector column, and with the
// artwork full screen; the window is left as it was found.
void saveWindowStatePictures(Tolva::MainWindow& window, const QString& prefix,
                             const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
