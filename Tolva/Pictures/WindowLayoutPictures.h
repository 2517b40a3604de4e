#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Tolva {
class MainWindow;
}

namespace Pictures {

// The regular layout over a playing song's artwork with the up next column, a wide window whose only
// pane leaves room beside it, a nearby device's page, and the compact More page listing the devices;
// the window is left as it was found.
void saveWindowLayoutPictures(Tolva::MainWindow& window, const QString& prefix,
                              const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
