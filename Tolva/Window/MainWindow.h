#pragma once

#include "Tolva/Window/WindowServices.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QMainWindow>
#include <QPalette>

#include <memory>
#include <vector>

namespace Tolva {

class HybridPlayer;
class NoticeStack;
class RegularLayoutController;
class WindowLayoutSwitch;

// The main window: the notice banners above whichever layout the width chooses (the compact one below
// 480 points, the regular one otherwise). It follows the player to name the song playing, and gives its
// standard widgets the theme's colours through the palette. GUI thread.
class MainWindow : public QMainWindow, public Themable {
    Q_OBJECT
public:
    static constexpr QSize minimumWindowSize{500, 420};

    MainWindow(WindowServices services, std::weak_ptr<HybridPlayer> player, QWidget* parent = nullptr);
    ~MainWindow() override;

    NoticeStack* noticeStack() const { return notices_; }
    WindowLayoutSwitch* layoutSwitch() const { return layouts_; }
    RegularLayoutController* regularLayout() const { return regular_; }

    // The compact layout's screens that exist so far, made from the same services.
    static void installCompactScreens(const WindowServices& services);
    static QPalette paletteFor(const Theme& theme, const QPalette& base);

    void themeDidChange() override;

private:
    void showNowPlaying();

    std::weak_ptr<HybridPlayer> player_;
    NoticeStack* notices_;
    RegularLayoutController* regular_;
    WindowLayoutSwitch* layouts_;
    std::vector<VeskKitCore::NotificationObservation> observations_;
};

} // namespace Tolva
