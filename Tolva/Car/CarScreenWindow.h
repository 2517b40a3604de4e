#pragma once

#include "Tolva/Car/CarServices.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QTabBar;
class QToolButton;

namespace Tolva::Car {

class CarInterfaceController;
class CarListView;
class CarNowPlayingView;
class CarTemplateManager;

// The car screen: a fixed 800 × 480 window standing in for a connected car. Opening it connects (one
// template manager made); closing it disconnects (the manager marked disconnecting, then dropped). It
// shows the top template of the stack under a title bar with Back, and the root tab bar along the
// bottom. Mouse, drags and keys drive it as a car's touch screen and knob would: arrows move, Enter
// picks, Escape goes back, Left and Right change tabs. GUI thread.
class CarScreenWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int screenWidth = 800;
    static constexpr int screenHeight = 480;
    static constexpr int titleBarHeight = 48;
    static constexpr int tabBarHeight = 64;

    explicit CarScreenWindow(CarServices services, QWidget* parent = nullptr);
    ~CarScreenWindow() override;

    CarInterfaceController& interfaceController() const { return *controller_; }
    // None once the window closed.
    CarTemplateManager* templateManager() const { return manager_.get(); }
    CarListView& listView() const { return *list_; }
    CarNowPlayingView& nowPlayingView() const { return *nowPlaying_; }
    QTabBar& tabBar() const { return *tabs_; }
    QToolButton& backButton() const { return *back_; }
    void goBack();
    void selectTab(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showVisible();
    void rebuildTabs();
    bool showsTabs() const;
    void watchRoot();

    CarServices services_;
    std::unique_ptr<CarInterfaceController> controller_;
    std::unique_ptr<CarTemplateManager> manager_;
    QToolButton* back_;
    QLabel* title_;
    CarListView* list_;
    CarNowPlayingView* nowPlaying_;
    QTabBar* tabs_;
    QMetaObject::Connection rootTabs_;
    QMetaObject::Connection rootSelection_;
    QMetaObject::Connection shownTitle_;
    const void* shownBar_ = nullptr;
    QString shownSection_;
};

} // namespace Tolva::Car
