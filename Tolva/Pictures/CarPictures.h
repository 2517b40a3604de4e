#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Tolva {
class Library;
}

class QWidget;

namespace Pictures {

// The car screen at 800 × 480 over the library given, a song paused: Home, each tab, More, an album,
// an artist and the now-playing page.
void saveCarPictures(const QString& prefix, const std::shared_ptr<Tolva::Library>& library,
                     const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
