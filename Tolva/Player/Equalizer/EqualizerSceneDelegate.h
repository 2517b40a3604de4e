#pragma once

#include <QSize>

#include <memory>

class QWidget;

namespace Tolva {

class HybridPlayer;

// The equaliser's own small window ("Equalizer"): the equaliser panel in a window of one fixed size,
// painted with the theme's content background as it is when the window opens (it does not follow later
// theme changes). The window manager keeps its title bar, which shows the title.
struct EqualizerSceneDelegate {
    static constexpr QSize windowSize{380, 348};
    static QWidget* makeWindow(std::weak_ptr<HybridPlayer> player);
};

} // namespace Tolva
