#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Tolva {
class Library;
}

class QWidget;

namespace Pictures {

// The player screens with a song playing: the bar at three widths, the full-screen player with lyrics
// and with up next, the up next list, the toast and the equaliser window.
void savePlayerPictures(const QString& prefix, const std::shared_ptr<Tolva::Library>& library,
                        const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
