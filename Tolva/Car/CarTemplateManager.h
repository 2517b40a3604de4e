#pragma once

#include "Tolva/Car/CarServices.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace Tolva::Car {

class CarHomeContentManager;
class CarInterfaceController;
class CarLibraryUI;
class CarNotificationHandler;
class CarNowPlaying;
class CarSectionOrderManager;
class CarTabCoordinator;
class CarTemplate;

// Everything the car screen shows while it is connected: it makes the components, puts the tab bar on
// screen, reacts to templates coming on screen and turns the program's notifications into refreshes.
// One per connection; disconnect marks it and it is then dropped. GUI thread.
class CarTemplateManager : public QObject {
    Q_OBJECT
public:
    static constexpr double homeDeferralSeconds = 0.5;
    // A stream of library changes refreshes the loaded tabs at most this often.
    static constexpr double libraryRefreshInterval = 1.0;

    explicit CarTemplateManager(CarServices services);
    ~CarTemplateManager() override;

    void connectController(CarInterfaceController* controller);
    void disconnect();
    bool isDisconnecting() const { return disconnecting_; }

    CarInterfaceController* interfaceController() const { return controller_.data(); }
    CarLibraryUI& libraryUI() const { return *libraryUI_; }
    CarNowPlaying& nowPlaying() const { return *nowPlaying_; }
    CarSectionOrderManager& sectionOrder() const { return *sectionOrder_; }
    CarTabCoordinator& tabCoordinator() const { return *tabs_; }
    CarHomeContentManager& homeContent() const { return *home_; }
    CarNotificationHandler& notificationHandler() const { return *notifications_; }

    void templateDidAppear(const std::shared_ptr<CarTemplate>& shown);
    void libraryDidUpdate();
    void sectionOrderSettingChanged();
    // Runs at once, or 0.5 s later while a tab loads; never while disconnecting.
    void performHomeUpdate(std::function<void()> update);

private:
    void setupInitialTemplates();
    void refreshLibrary();

    CarServices services_;
    QPointer<CarInterfaceController> controller_;
    std::unique_ptr<CarLibraryUI> libraryUI_;
    std::unique_ptr<CarNowPlaying> nowPlaying_;
    std::unique_ptr<CarSectionOrderManager> sectionOrder_;
    std::unique_ptr<CarHomeContentManager> home_;
    std::unique_ptr<CarTabCoordinator> tabs_;
    std::unique_ptr<CarNotificationHandler> notifications_;
    bool disconnecting_ = false;
    bool refreshing_ = false;
    bool refreshWaiting_ = false;
    bool refreshScheduled_ = false;
    std::chrono::steady_clock::time_point lastRefresh_{};
    bool refreshedOnce_ = false;
};

} // namespace Tolva::Car
