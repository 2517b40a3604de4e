/*
 * Puts together the compact window: a navigation stack for the library, with the player screen
 * lying over it. The children are made in the constructor but embedded only on the first show,
 * library before player, because the player takes its navigation delegate from the library's root.
 * After that the player's expansion drives the library's size, and moves on the stack decide
 * whether the minimised player's shadow is suppressed. Until the first appearance has finished,
 * expansion changes are ignored.
 */
#include "Tolva/Compact/CompactTolvaController.h"

#include "Tolva/Compact/CompactContentViewController.h"
#include "Tolva/Compact/CompactScreens.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaUI/Text/LibraryUI.h"

#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPalette>

#include <cmath>

namespace Tolva {

CompactTolvaController::CompactTolvaController(std::weak_ptr<HybridPlayer> player, std::shared_ptr<PowerSaver> powerSaver,
                                               LyricsSaving::Services lyrics, QWidget* parent)
    : ModalSupportingViewController(parent),
      libraryController_(new VeskKit::PaneNavigationController),
      libraryRootController_(new CompactContentViewController),
      playerViewController_(new CompactPlayerScreen(std::move(player), std::move(powerSaver), std::move(lyrics)))
{
    setObjectName(QStringLiteral("CompactTolvaController"));
    // One page at a time: Back leaves the page, as the wide layout's columns do not.
    libraryController_->setRemovesPanesGoneBack(true);
}

// Once embedded, a child belongs to its Qt parent and is destroyed with it. The parent checks keep
// this from deleting such a child as well, while still freeing those of a window that was never
// shown.
CompactTolvaController::~CompactTolvaController()
{
    // Children not yet embedded have no parent.
    if (!libraryController_->parent())
        delete libraryController_;
    if (!libraryRootController_->parent())
        delete libraryRootController_;
    if (!playerViewController_->parent())
        delete playerViewController_;
}

void CompactTolvaController::setSearchInvocationDelegate(SearchInvocationDelegate* delegate, QObject* lifetime)
{
    // Only stored here; embedLibrary() hands it to the library's root, so it has to be set before
    // the first show to take effect.
    search_ = delegate;
    searchLifetime_ = lifetime;
}

void CompactTolvaController::showEvent(QShowEvent* event)
{
    // Qt sends this on each show, so both steps check isInitialAppear_ and do their work only the
    // first time.
    ModalSupportingViewController::showEvent(event);
    viewWillAppear();
    viewDidAppear();
}

void CompactTolvaController::viewWillAppear()
{
    if (!isInitialAppear_)
        return;
    showLaunchOverlay();
}

void CompactTolvaController::followNearby(Multipeer::NearbyEvents& events)
{
    // On the turn after, once the page's own rows have learnt it.
    connect(&events, &Multipeer::NearbyEvents::browsedPeerLost, this, [self = QPointer<CompactTolvaController>(this)] {
        // The controller may be gone by the time the queued call runs, so the guard is tested
        // again there.
        VeskKitCore::onMainQueue([self] {
            if (self)
                self->popPeerLibrary();
        });
    });
}

void CompactTolvaController::showLaunchOverlay()
{
    // Behind everything: it shows only where the library has not drawn yet.
    auto* overlay = new QWidget(this);
    overlay->setObjectName(QStringLiteral("LaunchScreen"));
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::Window, Theme::current().colors.contentBackground);
    overlay->setPalette(palette);
    overlay->setAutoFillBackground(true);
    overlay->setGeometry(rect());
    overlay->lower();
    overlay->show();
    launchOverlay_ = overlay;
    // The overlay is a child and may be destroyed with the window before the delay ends; the guard
    // is then null, and deleting null does nothing.
    QPointer<QWidget> guard(overlay);
    VeskKitCore::delay(launchOverlaySeconds, [guard] { delete guard.data(); });
}

void CompactTolvaController::viewDidAppear()
{
    if (!isInitialAppear_)
        return;
    isInitialAppear_ = false;
    // The order matters: embedPlayer() reads the root's navigation delegate and raises the player
    // above the library.
    embedLibrary();
    embedPlayer();
    didFinishInitialAppear_ = true;
}

void CompactTolvaController::embedLibrary()
{
    libraryController_->setParent(this);
    libraryController_->setGeometry(rect());
    libraryController_->show();
    connect(libraryController_, &VeskKit::PaneNavigationController::didShow, this, [this](QWidget*) { updatePlayerCardShadow(); });
    connect(libraryController_, &VeskKit::PaneNavigationController::didGoBack, this, [this] { updatePlayerCardShadow(); });
    // Both delegates are in place before the root is pushed and told that it has appeared.
    libraryRootController_->setSearchInvocationDelegate(search_, searchLifetime_);
    libraryRootController_->setPlayerViewInvocationDelegate(this, this);
    libraryController_->pushViewController(libraryRootController_, false);
    libraryRootController_->viewDidAppear(false);
}

void CompactTolvaController::embedPlayer()
{
    playerViewController_->setNavigationDelegate(libraryRootController_->navigationDelegate());
    playerViewController_->setExpansionDelegate(this, this);
    playerViewController_->setParent(this);
    playerViewController_->setGeometry(rect());
    playerViewController_->show();
    playerViewController_->raise();
    updatePlayerCardShadow();
}

void CompactTolvaController::updatePlayerCardShadow()
{
    // Suppressed only while the library's root is the active page and the library style is
    // compact; any deeper page brings the shadow back.
    playerViewController_->setSuppressingMinimizedCardShadow(
        libraryController_->activeViewController() == libraryRootController_
        && LibraryUI::current().style == LibraryUI::Style::compact);
}

// Picks what lies on top: an open modal, then the player if fully expanded, then the library. A
// player part of the way up does not count.
QWidget* CompactTolvaController::childForStatusBarStyle() const
{
    if (presentedModal())
        return presentedModal();
    if (playerViewController_->expansionProgress() == 1.0)
        return playerViewController_;
    if (libraryController_->paneCount() > 0)
        return libraryController_;
    return nullptr;
}

CompactTolvaController::StatusBarStyle CompactTolvaController::preferredStatusBarStyle() const
{
    return Theme::current().isDark() ? StatusBarStyle::lightContent : StatusBarStyle::defaultStyle;
}

void CompactTolvaController::themeDidChange()
{
    setAutoFillBackground(false);
    update();
}

void CompactTolvaController::popPeerLibrary()
{
    for (int i = 0; i < libraryController_->paneCount(); ++i) {
        QWidget* screen = libraryController_->viewController(i);
        if (screen && screen->property(CompactScreens::screenNameProperty).toString()
                          == CompactScreens::screenName(CompactScreenKind::peerLibrary)) {
            // Goes right back to the root, not just below the page found, so pages opened on top
            // of it leave too.
            libraryController_->popToRoot(true);
            return;
        }
    }
}

void CompactTolvaController::showPlayer()
{
    if (playerViewController_->expansionProgress() < 1.0)
        playerViewController_->animateBackdropBlur(true);
}

// Runs the follow-up after the collapse has had its time, or at once when the player is not fully
// expanded. At a progress of 0.5 the player is left as it is and the follow-up runs immediately.
void CompactTolvaController::collapsePlayer(std::function<void()> then)
{
    if (playerViewController_->expansionProgress() == 1.0) {
        playerViewController_->toggle(false);
        if (then)
            VeskKitCore::delay(collapseSeconds, std::move(then));
        return;
    }
    if (then)
        then();
}

void CompactTolvaController::playerExpansionChanged(bool isFinal, double progress)
{
    // Progress above 1 is an overshoot and must not shrink the library below 0.9.
    if (!didFinishInitialAppear_ || progress > 1.0)
        return;
    // Runs from 1.0 with the player down, through 0.95 halfway, to 0.9 with it fully expanded.
    libraryScale_ = 0.9 + (1.0 - 0.9) * (1.0 - progress);
    layoutLibrary();
    if (!isFinal)
        return;
    if (progress == 0.0 && playerViewIsTransitioning_)
        playerViewIsTransitioning_ = false;
    // Reported only at the end of a movement: true when it ended fully expanded, false otherwise.
    if (setProgressDisplaySuppressed)
        setProgressDisplaySuppressed(progress == 1.0);
}

void CompactTolvaController::layoutLibrary()
{
    // Widgets cannot be transformed: the column is laid out at the scaled size about the centre.
    const QRectF bounds = rect();
    // Bounds of 400 by 800 at scale 0.9 give 360 by 720, which centring puts at 20, 40.
    const QSizeF size = bounds.size() * libraryScale_;
    QRectF scaled(QPointF(0, 0), size);
    scaled.moveCenter(bounds.center());
    libraryController_->setGeometry(scaled.toRect());
}

void CompactTolvaController::resizeEvent(QResizeEvent*)
{
    if (launchOverlay_)
        launchOverlay_->setGeometry(rect());
    // Before embedding the children have no parent and are left alone, as embedding sizes them.
    // Afterwards the current scale is kept, so resizing under an expanded player does not bring
    // the library back to full size.
    if (libraryController_->parent() == this)
        layoutLibrary();
    if (playerViewController_->parent() == this)
        playerViewController_->setGeometry(rect());
}

} // namespace Tolva
