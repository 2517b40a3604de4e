#pragma once

#include "Tolva/Compact/CompactPlayerScreen.h"
#include "TolvaUI/Text/LibraryNavigation.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Modal/ModalViewControllers.h"

#include <QPointer>

#include <functional>

namespace VeskKit {
class PaneNavigationController;
}

namespace Tolva {

class CompactContentViewController;
class SearchInvocationDelegate;
namespace Multipeer {
class NearbyEvents;
}

// The root of the window's compact layout: the library as a pane stack whose first pane is the compact
// library content, and above it the player screen, a mini player that expands into a full card while
// the library behind it shrinks to 0.9. It answers the library's requests to open or collapse the player
// and leaves a nearby device's library when that device goes away. GUI thread only.
class CompactTolvaController : public VeskKit::ModalSupportingViewController,
                               public Themable,
                               public PlayerViewInvocationDelegate,
                               public PlayerExpansionDelegate {
    Q_OBJECT
public:
    // `player`: the one the player screen shows and controls; none: it shows no song. `powerSaver`: the
    // system's power saving, which the player screen's backdrop follows; none: never saving. `lyrics`:
    // what the player screen's lyrics save and look up through.
    explicit CompactTolvaController(std::weak_ptr<HybridPlayer> player = {}, std::shared_ptr<PowerSaver> powerSaver = {},
                                    LyricsSaving::Services lyrics = {}, QWidget* parent = nullptr);
    ~CompactTolvaController() override;

    void setSearchInvocationDelegate(SearchInvocationDelegate* delegate, QObject* lifetime);
    // Runs with the floating progress panel's suppression at the end of every expansion or collapse.
    std::function<void(bool suppressed)> setProgressDisplaySuppressed;

    VeskKit::PaneNavigationController* libraryController() const { return libraryController_; }
    CompactContentViewController* libraryRootController() const { return libraryRootController_; }
    CompactPlayerScreen* playerViewController() const { return playerViewController_; }
    bool isInitialAppear() const { return isInitialAppear_; }
    bool didFinishInitialAppear() const override { return didFinishInitialAppear_; }
    bool playerViewIsTransitioning() const override { return playerViewIsTransitioning_; }
    void setPlayerViewIsTransitioning(bool transitioning) override { playerViewIsTransitioning_ = transitioning; }
    // The uniform scale of the library column (1 with the player collapsed).
    double libraryScale() const { return libraryScale_; }
    QWidget* launchOverlay() const { return launchOverlay_; }

    // The appearance hooks: the first pair shows the launch overlay and embeds both children.
    void viewWillAppear();
    void viewDidAppear();

    enum class StatusBarStyle { defaultStyle, lightContent };
    QWidget* childForStatusBarStyle() const;
    StatusBarStyle preferredStatusBarStyle() const;

    void themeDidChange() override;
    // The device's library page goes when the device does.
    void followNearby(Multipeer::NearbyEvents& events);
    void popPeerLibrary();
    void updatePlayerCardShadow();

    void showPlayer() override;
    void collapsePlayer(std::function<void()> then) override;
    void prepareLibrarySnapshot() override {}
    void playerExpansionChanged(bool isFinal, double progress) override;

    static constexpr double launchOverlaySeconds = 3.0;
    static constexpr double collapseSeconds = 0.4;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showLaunchOverlay();
    void embedLibrary();
    void embedPlayer();
    void layoutLibrary();

    VeskKit::PaneNavigationController* libraryController_ = nullptr;
    CompactContentViewController* libraryRootController_ = nullptr;
    CompactPlayerScreen* playerViewController_ = nullptr;
    SearchInvocationDelegate* search_ = nullptr;
    QPointer<QObject> searchLifetime_;
    bool isInitialAppear_ = true;
    bool didFinishInitialAppear_ = false;
    bool playerViewIsTransitioning_ = false;
    double libraryScale_ = 1.0;
    QPointer<QWidget> launchOverlay_;
};

} // namespace Tolva
