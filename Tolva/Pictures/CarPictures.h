#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Pictures {

// The car screen at 800 × 480 over the shared library, a song paused: Home, each tab, More, an album,
// an artist and the now-playing page.
void saveCarPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
