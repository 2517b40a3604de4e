/*
 * Owns the parts of one car connection and joins them. The constructor builds them and links them
 * with callbacks that hold a QPointer to the manager; connectController then attaches the
 * controller, queues the first templates and starts the notifications. After that, order changes
 * reach the tab coordinator, library updates pass a throttle before the tabs are rebuilt, and
 * player changes refresh Home and the now-playing buttons. disconnect ends this, and the
 * destructor calls it too.
 */
#include "Tolva/Car/CarTemplateManager.h"

#include "Tolva/Car/CarHomeContent.h"
#include "Tolva/Car/CarLibraryUI.h"
#include "Tolva/Car/CarNotificationHandler.h"
#include "Tolva/Car/CarNowPlaying.h"
#include "Tolva/Car/CarSectionOrder.h"
#include "Tolva/Car/CarTabCoordinator.h"
#include "Tolva/Car/CarTemplates.h"
#include "Tolva/Car/CarUI.h"

#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva::Car {

CarTemplateManager::CarTemplateManager(CarServices services) : services_(std::move(services))
{
    QPointer<CarTemplateManager> self(this);
    // Looks the controller up at each call, because the parts are made before connectController
    // sets one and may be used after disconnect clears it.
    const auto controller = [self]() -> CarInterfaceController* { return self ? self->controller_.data() : nullptr; };
    libraryUI_ = std::make_unique<CarLibraryUI>(services_, controller);
    nowPlaying_ = std::make_unique<CarNowPlaying>(services_.playback, controller);
    sectionOrder_ = std::make_unique<CarSectionOrderManager>();
    // Loaded before the change handler is set below, so this first fill does not ask for a reorder
    // of a bar not yet made.
    sectionOrder_->reload();
    home_ = std::make_unique<CarHomeContentManager>(libraryUI_.get(), services_);
    tabs_ = std::make_unique<CarTabCoordinator>(libraryUI_.get(), home_.get(), [self] {
        return self ? self->sectionOrder_->moreSections() : CarTabCoordinator::Sections{};
    });

    libraryUI_->showNowPlayingHandler = [self] {
        if (self)
            self->nowPlaying_->showNowPlaying();
    };
    libraryUI_->pushTemplateHandler = [self](std::shared_ptr<CarTemplate> page) {
        CarUI::push(std::move(page), self ? self->controller_.data() : nullptr);
    };
    nowPlaying_->showAlbumHandler = [self](const AlbumPtr& album) {
        if (self)
            CarUI::push(self->libraryUI_->albumTemplate(album), self->controller_.data());
    };
    home_->showNowPlaying = [self] {
        if (self)
            self->nowPlaying_->showNowPlaying();
    };
    sectionOrder_->setChangeHandler(
        [self](const CarTabCoordinator::Sections& top, const CarTabCoordinator::Sections& more) {
            // One reload can report twice, first with the old More list. Both calls queue their
            // own copies of the lists, and the later one leaves the bar in the final order.
            VeskKitCore::onMainQueue([self, top, more] {
                if (self)
                    self->tabs_->updateTabOrder(top, more);
            });
        });

    CarNotificationHandler::Reactions reactions;
    reactions.sectionOrderChanged = [self] {
        if (self)
            self->sectionOrderSettingChanged();
    };
    reactions.libraryDidUpdate = [self] {
        if (self)
            self->libraryDidUpdate();
    };
    reactions.smartPlaylistsDidUpdate = [self] {
        if (self)
            self->performHomeUpdate([self] {
                // self is tested again inside because performHomeUpdate may run this after a
                // delay.
                if (self)
                    self->home_->rebuild();
            });
    };
    reactions.playerStateDidChange = [self] {
        if (self)
            self->performHomeUpdate([self] {
                if (self)
                    self->home_->refreshPlayItems();
            });
    };
    // The buttons follow changes made elsewhere too, not only the car's own taps.
    reactions.currentItemDidChange = [self] {
        if (!self)
            return;
        self->nowPlaying_->updateIndicators();
        self->nowPlaying_->refreshButtons();
    };
    reactions.queueModesDidChange = [self] {
        if (self)
            self->nowPlaying_->refreshButtons();
    };
    notifications_ = std::make_unique<CarNotificationHandler>(
        std::move(reactions), services_.playback ? services_.playback->events() : nullptr,
        services_.playback ? services_.playback->queueEvents() : nullptr,
        Library::eventsOf(services_.library));
}

CarTemplateManager::~CarTemplateManager() { disconnect(); }

void CarTemplateManager::connectController(CarInterfaceController* controller)
{
    TOLVA_ASSERT_MAIN_THREAD();
    controller_ = controller;
    QPointer<CarTemplateManager> self(this);
    if (controller)
        controller->setAppearanceHandler([self](const std::shared_ptr<CarTemplate>& shown) {
            if (self)
                self->templateDidAppear(shown);
        });
    VeskKitCore::onMainQueue([self] {
        if (self)
            self->setupInitialTemplates();
    });
    notifications_->start();
}

// Reads the order again, as it may have changed since the constructor ran, and builds Home's rows
// once the bar is the root.
void CarTemplateManager::setupInitialTemplates()
{
    sectionOrder_->reload();
    auto bar = tabs_->createTabsTemplate(sectionOrder_->topLevelSections(), sectionOrder_->moreSections());
    CarUI::setRoot(bar, controller_.data());
    home_->rebuild();
}

void CarTemplateManager::templateDidAppear(const std::shared_ptr<CarTemplate>& shown)
{
    if (disconnecting_ || !shown)
        return;
    // Home is rebuilt on appearance just while it has no sections; later changes reach it through
    // the reactions.
    if (shown == tabs_->tabsTemplate() && home_->homeTemplate()->sections().empty())
        home_->rebuild();
    if (qobject_cast<CarListTemplate*>(shown.get()))
        nowPlaying_->updateIndicators();
}

// Both flags go up before the notifications stop, so updates that check them are dropped from here
// on. Calling it twice is fine: the second time controller_ is empty and the handler reset is
// skipped.
void CarTemplateManager::disconnect()
{
    disconnecting_ = true;
    home_->isDisconnecting = true;
    notifications_->stop();
    if (controller_)
        controller_->setAppearanceHandler({});
    controller_.clear();
}

void CarTemplateManager::sectionOrderSettingChanged() { sectionOrder_->reload(); }

void CarTemplateManager::libraryDidUpdate()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (disconnecting_)
        return;
    // An import posts a stream of updates: one refresh runs at a time, at most one a second, and the
    // updates that come meanwhile make one more at the end.
    refreshWaiting_ = true;
    if (refreshing_ || refreshScheduled_)
        return;
    const double since =
        std::chrono::duration<double>(VeskKitCore::Clock::current().monotonicNow() - lastRefresh_).count();
    // The time counts from the start of the last refresh. With an interval of 1 second, an update
    // 0.3 seconds after that start waits the other 0.7. Before the first refresh lastRefresh_
    // means nothing, hence refreshedOnce_.
    if (refreshedOnce_ && since < libraryRefreshInterval) {
        refreshScheduled_ = true;
        QPointer<CarTemplateManager> self(this);
        VeskKitCore::delay(libraryRefreshInterval - since, [self] {
            if (!self)
                return;
            self->refreshScheduled_ = false;
            self->refreshLibrary();
        });
        return;
    }
    refreshLibrary();
}

void CarTemplateManager::refreshLibrary()
{
    if (disconnecting_ || !refreshWaiting_ || refreshing_)
        return;
    // Lowered before the work starts, so an update arriving during the refresh raises it again and
    // is seen at the end.
    refreshWaiting_ = false;
    refreshing_ = true;
    refreshedOnce_ = true;
    lastRefresh_ = VeskKitCore::Clock::current().monotonicNow();
    QPointer<CarTemplateManager> self(this);
    tabs_->refreshTabTemplates([self] {
        if (!self)
            return;
        // Must come before libraryDidUpdate, which returns at once while refreshing_ is set. Going
        // through it rather than refreshLibrary keeps the interval for the follow-up too.
        self->refreshing_ = false;
        if (self->refreshWaiting_)
            self->libraryDidUpdate();
    });
}

// While a picked tab is loading, Home's changes are put off by homeDeferralSeconds so they do not
// fall into the swap; otherwise they run at once. After disconnect new updates are dropped.
void CarTemplateManager::performHomeUpdate(std::function<void()> update)
{
    if (home_->isDisconnecting)
        return;
    if (home_->isTransitioningTabs)
        VeskKitCore::delay(homeDeferralSeconds, std::move(update));
    else
        update();
}

} // namespace Tolva::Car
