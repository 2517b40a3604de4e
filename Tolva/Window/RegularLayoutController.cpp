/*
 * Assembles one window from its services: the content stacked over a floating player bar, with a
 * backdrop, a progress panel and full-screen artwork placed by hand outside that stack. The
 * progress feeds are built on the display and the display on the panel, so events followed here
 * reach the user through that chain, and activating the panel can open the transfers page. Pages
 * come from optional factories, and a missing one gives either a null result or, for the bar, a
 * built-in replacement. The artwork's signal switches content, bar, progress and idle inhibition
 * together. Both that switch and a resize work out the artwork's place from the player bar.
 */
#include "Tolva/Window/RegularLayoutController.h"

#include "Tolva/Browse/AddToPlaylistSheet.h"
#include "Tolva/Window/DropImport.h"
#include "Tolva/Window/FloatingBarShadow.h"
#include "Tolva/Window/FirstRunAppearance.h"
#include "Tolva/Window/FullScreenArtwork.h"
#include "Tolva/Window/IdleInhibitor.h"
#include "Tolva/Window/PlayerBar.h"
#include "Tolva/Window/ProgressDisplay.h"
#include "Tolva/Window/ProgressFeeds.h"
#include "Tolva/Window/ProgressPanel.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/UpNextColumn.h"
#include "Tolva/Window/WindowBackdrop.h"

#include "Tolva/Player/PlayerPages.h"
#include "Tolva/Player/PlayerStateHub.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKit/Device/Device.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include "TolvaCore/Metadata/LyricsFetcher.h"

#include <QApplication>
#include <QDropEvent>
#include <QPointer>
#include <QMimeData>
#include <QVBoxLayout>

namespace Tolva {

// The members are built in the order the header declares them, which this list relies on:
// services_ comes first because the others read it, content_ comes before the bar whose services
// point at it, and panel, display and feeds each need the one before. The folder search callback
// is put in before the services are stored, so that the copy given to the content already carries
// it.
RegularLayoutController::RegularLayoutController(WindowServices services, QWidget* parent)
    : QWidget(parent), services_([this, &services] {
          // The pages this window makes show their folder walks on its panel.
          services.folderSearch = [self = QPointer<RegularLayoutController>(this)](bool searching) {
              // The callback lives on in copies of the services, so it may be called after this
              // window is gone; the QPointer then reads null.
              if (!self || !self->progressFeeds_)
                  return;
              if (searching)
                  self->progressFeeds_->folderSearchStarted();
              else
                  self->progressFeeds_->folderSearchEnded();
          };
          // The parameter is emptied here. Everything after this point has to read services_, not
          // services.
          return std::move(services);
      }()),
      backdrop_(new WindowBackdrop(services_.player, playerHubServices(services_.player, services_.images).loadArtwork,
                                   services_.artworkEvents, services_.powerSaver, this)),
      content_(new RegularContentViewController(services_, this)),
      playerBar_(makePlayerBar()), progressPanel_(new ProgressPanel(this)),
      progressDisplay_(new ProgressDisplay(*progressPanel_, this)),
      progressFeeds_(new ProgressFeeds(*progressDisplay_, [library = services_.library] {
          // The library is held weakly, so the feeds do not keep it alive; once it is gone the
          // answer is that nothing is updating.
          const auto living = library.lock();
          return living && living->isUpdating();
      }, [manager = services_.nearbyManager] {
          // The manager is asked for at the moment of cancelling, not now. Without a getter, or
          // when the getter returns null, cancelling does nothing.
          if (const auto running = manager ? manager() : nullptr)
              running->cancelFileTransfer();
      }, this)),
      fullScreenArtwork_(new FullScreenArtwork([this]() -> QWidget* {
          // Looked up when the artwork asks for its player, with the services as they are then.
          // Null tells it that there is no such page.
          const PageFactories* pages = services_.pages.get();
          return pages && pages->fullScreenPlayer ? pages->fullScreenPlayer(services_) : nullptr;
      }, this)),
      idle_(new IdleInhibitor(this))
{
    // Qt sends a widget drag and drop events only once this is set.
    setAcceptDrops(true);
    // Covered by the full-screen artwork, the content keeps its place so the bar stays where it was.
    QSizePolicy policy = content_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    content_->setSizePolicy(policy);
    connect(fullScreenArtwork_, &FullScreenArtwork::showingChanged, this, &RegularLayoutController::fullScreenChanged);
    if (services_.nearbyEvents)
        progressFeeds_->followNearby(*services_.nearbyEvents);
    if (services_.folderPulls)
        progressFeeds_->followFolderPulls(*services_.folderPulls);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch of 1 gives the content all the spare height, while the bar's row has none and
    // keeps to its own.
    column->addWidget(content_, 1);
    // The bar floats: clear of the sides and, on the desktop, of the bottom, over its own shadow.
    auto* barRow = new QVBoxLayout;
    barRow->setContentsMargins(FloatingBarShadow::barMargins(VeskKit::Device::isMac(), 0));
    barRow->addWidget(playerBar_);
    column->addLayout(barRow);
    // Made only now because it needs both the bar and this widget; it is no part of the layout, so
    // resizeEvent() has to tell it to follow.
    barShadow_ = new FloatingBarShadow(playerBar_, this);
    if (services_.lyricsFetcher)
        progressFeeds_->followLyrics(services_.lyricsFetcher->events());
    // The panel showing files from a nearby device opens their list.
    connect(progressPanel_, &ProgressPanel::activated, this, [this] {
        // The panel is shared by several kinds of progress. Activating it while it shows another
        // one, such as lyrics or a folder walk, opens nothing.
        if (progressDisplay_->currentEvent() == progressFeeds_->nearbyImporting())
            presentTransfers();
    });
}

// Opens the sheet without blocking and returns it while it is still up. It deletes itself on
// closing, so a caller that keeps the pointer needs a QPointer.
QDialog* RegularLayoutController::presentAddToPlaylist(const SongList& songs)
{
    if (songs.empty())
        return nullptr;
    AddToPlaylistSheet::Actions actions;
    // Both actions hold the playlists helper weakly, since the sheet may outlast it. With the
    // helper gone, adding does nothing.
    actions.add = [playlists = services_.playlists](const SongList& songs, const std::vector<UserPlaylistPtr>& chosen) {
        if (const auto helper = playlists.lock())
            helper->add(songs, chosen);
    };
    actions.promptNewPlaylist = [playlists = services_.playlists](std::function<void(bool)> done) {
        // The callback is answered on both paths: by the alert, or with false when no helper is
        // left to show one. Otherwise the sheet would wait for an answer that never comes.
        if (const auto helper = playlists.lock())
            helper->showNewPlaylistAlert({}, std::move(done));
        else
            done(false);
    };
    actions.inBackground = services_.inBackground;
    auto* sheet = new AddToPlaylistSheet(songs, services_.library, std::move(actions), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

QWidget* RegularLayoutController::presentTransfers()
{
    const PageFactories* pages = services_.pages.get();
    // A null here becomes an empty std::function, which presentSheet() answers with null.
    return presentSheet(pages ? pages->transfers : nullptr);
}

QWidget* RegularLayoutController::presentImportHelp()
{
    const PageFactories* pages = services_.pages.get();
    return presentSheet(pages ? pages->importHelp : nullptr);
}

QWidget* RegularLayoutController::presentSheet(const std::function<QWidget*(const WindowServices&)>& factory)
{
    QWidget* sheet = factory ? factory(services_) : nullptr;
    if (!sheet)
        return nullptr;
    // Passing the Dialog flag makes the page a window of its own instead of a child drawn inside
    // the layout. Changing the parent also hides a widget, so show() has to come afterwards.
    sheet->setParent(this, Qt::Dialog);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    return sheet;
}

// Runs inside the constructor's initialiser list, after content_ is set, because barServices()
// takes a pointer to the content. Any bar, provided or built in, ends up owned by this widget.
QWidget* RegularLayoutController::makePlayerBar()
{
    const PageFactories* pages = services_.pages.get();
    QWidget* bar = pages && pages->playerBar ? pages->playerBar(barServices()) : nullptr;
    if (!bar)
        bar = new PlayerBar(services_.perform);
    bar->setParent(this);
    return bar;
}

// The bar's up next button shows this window's column, through the menu's command as the menu does.
WindowServices RegularLayoutController::barServices() const
{
    // Works on a copy, so only the bar gets these two routes and services_ stays as it was.
    WindowServices services = services_;
    QPointer<RegularContentViewController> content(content_);
    // The menu command is preferred, and the column is toggled directly only when there is no
    // perform. Doing both would toggle twice and leave the column as it was.
    services.routes.toggleUpNext = [content, perform = services_.perform] {
        if (perform)
            perform(MenuCommand::showUpNext);
        else if (content)
            content->upNext()->toggle();
    };
    services.routes.followUpNext = [content](QObject* context, std::function<void(bool showing)> changed) {
        if (!content || !changed)
            return;
        // Reports the present state at once, so the button starts out right, and then each change.
        // The connection ends with the context object, so the callback may use what that object
        // owns.
        changed(content->upNext()->isShowing());
        QObject::connect(content->upNext(), &UpNextColumn::showingChanged, context, std::move(changed));
    };
    return services;
}

PlayerBar* RegularLayoutController::playerBar() const
{
    // Null when the bar came from a factory and is of another class.
    return qobject_cast<PlayerBar*>(playerBar_);
}

void RegularLayoutController::fullScreenChanged(bool showing)
{
    content_->setVisible(!showing);
    // The full-screen player carries its own controls: the window's bar leaves while it shows, so one
    // bar is seen, and comes back with the content.
    playerBar_->setVisible(!showing);
    progressDisplay_->dismiss(showing);
    idle_->setInhibited(showing);
    // Has to follow the bar's setVisible(), because the place depends on whether the bar is
    // hidden.
    placeFullScreenArtwork();
    // Hiding the content took the keyboard from it, but Qt still remembers which child had the
    // focus last.
    if (!showing)
        if (QWidget* focus = content_->focusWidget())
            focus->setFocus(Qt::OtherFocusReason);
}

void RegularLayoutController::placeFullScreenArtwork()
{
    // isHidden() is true only after an explicit hide, so a bar whose window has not been shown yet
    // still counts. In a window 800 high with the bar's top at 720 the artwork is 720 high, or 800
    // with the bar hidden.
    const int bottom = playerBar_->isHidden() ? height() : playerBar_->geometry().top();
    fullScreenArtwork_->setGeometry(0, 0, width(), bottom);
}

void RegularLayoutController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FirstRunAppearance::applyIfNeeded(true, VeskKit::Device::isMac());
}

void RegularLayoutController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    backdrop_->setGeometry(rect());
    // The backdrop fills the whole widget, so it must stay at the bottom of the stack or it would
    // cover the content.
    backdrop_->lower();
    placeFullScreenArtwork();
    const int margin = 12;
    // The anchor lies 12 in from the right edge and 12 above the bar: at width 1000 with the bar's
    // top at 700 it is (988, 688).
    progressPanel_->setAnchor(QPoint(width() - margin, playerBar_->geometry().top() - margin));
    progressPanel_->raise();
    barShadow_->follow();
}

void RegularLayoutController::importDropped(const QList<QUrl>& urls)
{
    const DropImport::Routing routing = DropImport::route(urls);
    // A mixed drop is split, not rejected: the local paths go to the import in one call, and each
    // refused address gets its own notice.
    if (!routing.localPaths.isEmpty() && services_.importFiles)
        services_.importFiles(routing.localPaths);
    for (const QUrl& url : routing.refused)
        Notices::post(Notice::Kind::requestRefused, "Notices.DropRefused", {url.toDisplayString()}, {});
}

void RegularLayoutController::dragEnterEvent(QDragEnterEvent* event)
{
    if (DropImport::accepts(event->mimeData()))
        event->acceptProposedAction();
}

void RegularLayoutController::dragMoveEvent(QDragMoveEvent* event)
{
    // The same test as on entering and dropping, so the answer does not change while the pointer
    // moves over the window.
    if (DropImport::accepts(event->mimeData()))
        event->acceptProposedAction();
}

void RegularLayoutController::dropEvent(QDropEvent* event)
{
    if (!DropImport::accepts(event->mimeData()))
        return;
    event->acceptProposedAction();
    importDropped(event->mimeData()->urls());
}

} // namespace Tolva
