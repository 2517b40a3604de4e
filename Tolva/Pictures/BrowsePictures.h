#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Tolva {
struct WindowServices;
}

namespace Pictures {

// The library's section screens (albums as a grid and as a cover flow, artists, playlists, genres), an
// artist page, search results, the add-to-playlist sheet and an empty list, wide and at the compact width.
void saveBrowsePictures(const QString& prefix, const Tolva::WindowServices& services,
                        const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
