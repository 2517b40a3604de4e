#include "Tolva/Window/RegularContentViewController.h"

#include "Tolva/Common/DroppedSongs.h"
#include "Tolva/Common/SongIdentifiersDrag.h"

#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/LibraryMenus.h"
#include "Tolva/Common/PeerMenus.h"
#include "Tolva/Common/PlaceholderPane.h"
#include "Tolva/Common/SidebarPeers.h"
#include "Tolva/Common/SystemMenuActions.h"
#include "Tolva/Common/WindowRequests.h"
#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Player/UpNext/UpNextList.h"
#include "Tolva/Sidebar/SidebarContentReader.h"
#include "Tolva/Sidebar/SidebarDelegate.h"
#include "Tolva/Sidebar/SidebarDropTarget.h"
#include "Tolva/Sidebar/SidebarMenus.h"
#include "Tolva/Sidebar/SidebarResizer.h"
#include "Tolva/Sidebar/SidebarTopButtons.h"
#include "Tolva/Window/InspectorColumn.h"
#include "Tolva/Window/PaneStacks.h"
#include "Tolva/Window/UpNextColumn.h"

#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Trust/PeerMenu.h"

#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKit/Pane/PaneWrapperViewController.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {


RegularContentViewController::RegularContentViewController(WindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), model_(new SidebarModel(this)), sidebar_(new QListView(this)),
      topButtons_(new SidebarTopButtons(services_.perform, this)), resizer_(new ResizerView(this)), panes_(new PaneStacks(this)),
      inspector_(new InspectorColumn([this](const SongList& songs) -> QWidget* {
          const PageFactories* pages = services_.pages.get();
          if (pages && pages->inspector)
              return pages->inspector(songs, services_);
          return new PlaceholderPane(QStringLiteral("Inspector"));
      }, this)),
      upNext_(new UpNextColumn([player = services_.player] { return new UpNextList(player); }, this)),
      drop_(nullptr)
{
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    peers_ = services_.peers;
    installRoutes();
    followSelection();
    followFocus();
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setModel(model_);
    auto* rows = new SidebarDelegate(sidebar_);
    rows->play = [this](const QModelIndex& index) { playPlaylist(index.data(SidebarModel::keyRole).toString()); };
    sidebar_->setItemDelegate(rows);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setFrameShape(QFrame::NoFrame);
    // Long titles are elided: the rows never scroll sideways.
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidebar_->setMouseTracking(true);
    sidebar_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The sidebar stands on the window's backdrop.
    sidebar_->viewport()->setAutoFillBackground(false);
    sidebar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sidebar_, &QWidget::customContextMenuRequested, this, &RegularContentViewController::showRowMenu);
    // Songs dragged from the lists drop on playlists, the liked songs and nearby devices.
    sidebar_->setAcceptDrops(true);
    // User playlists are put in order by dragging their rows.
    sidebar_->setDragEnabled(true);
    sidebar_->setDefaultDropAction(Qt::CopyAction);
    sidebar_->viewport()->setAcceptDrops(true);
    sidebar_->viewport()->installEventFilter(this);
    drop_ = new SidebarDropTarget(sidebar_, model_, services_.library, services_.inBackground, this);
    QPointer<RegularContentViewController> self(this);
    drop_->setActions(SidebarDropTarget::libraryActions(services_.library, services_.playlists, services_.libraryActions, [self] { return self ? self->peers_ : nullptr; }));
    drop_->setSpringOpen([this](const QString& key) { select(key); });
    // The round search and shuffle buttons stand above the sidebar's rows, as wide as they are.
    auto* sidebarColumn = new QVBoxLayout;
    sidebarColumn->setContentsMargins(0, 0, 0, 0);
    sidebarColumn->setSpacing(0);
    sidebarColumn->addWidget(topButtons_);
    sidebarColumn->addWidget(sidebar_, 1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(sidebarColumn);
    row->addWidget(resizer_);
    row->addWidget(panes_, 1);
    row->addWidget(upNext_);
    row->addWidget(inspector_);

    applySidebarWidth(SidebarResizer::storedWidth());
    connect(resizer_, &ResizerView::widthChanged, this, &RegularContentViewController::applySidebarWidth);
    connect(resizer_, &ResizerView::dragFinished, this, [](int width) { SidebarResizer::storeWidth(width); });
    connect(sidebar_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { selectRow(current.row()); });
    // A reset (playlists changed) keeps the destination that was selected, or falls back to Songs; the
    // stacks of destinations that went away go with them. A device that went while its page is shown
    // keeps the page, and the user on it, to read why (the notices say what did not arrive); its row
    // comes back with the device.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        QSet<QString> keys;
        for (const SidebarItem& item : model_->items())
            if (item.isDestination())
                keys.insert(item.key);
        if (selectedPlace_.kind == SidebarItem::Kind::peer && !keys.contains(selectedKey_)) {
            keys.insert(selectedKey_);
            panes_->keepOnly(keys);
            return;
        }
        panes_->keepOnly(keys);
        select(model_->rowForKey(selectedKey_) >= 0 ? selectedKey_ : SidebarModel::successorKey(model_->items(), selectedPlace_, songsKey));
    });

    SidebarContentReader::observeSources(this, services_, [this] { reloadSidebar(); });
    // A first launch opens on Artists; later ones where the last quit left the sidebar.
    select(rawValue(LibrarySection::artists));
    reloadSidebar();
    // Shown again as the user left it at the last quit.
    if (InspectorColumn::storedVisible())
        inspector_->showColumn();
}

void RegularContentViewController::openSearch()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (presentSearch && presentSearch())
        return;
    select(songsKey);
    songsPane()->focusSearch();
}

void RegularContentViewController::stepItem(int step)
{
    TOLVA_ASSERT_MAIN_THREAD();
    focus_->stepFocus(step);
}

// The focused list's selection reaches the menu's commands as before, and the inspector.
void RegularContentViewController::followSelection()
{
    QPointer<RegularContentViewController> self(this);
    forwardSelection_ = services_.selectSongs;
    services_.selectSongs = [self, forward = services_.selectSongs](const SongList& songs) {
        if (self)
            self->selectionChanged(songs);
        else if (forward)
            forward(songs);
    };
}

void RegularContentViewController::selectionChanged(const SongList& songs)
{
    selectedSongs_ = songs;
    inspector_->setSongs(songs);
    if (forwardSelection_)
        forwardSelection_(songs);
}

// The keyboard's columns: the sidebar and the panes of the stack shown.
void RegularContentViewController::followFocus()
{
    FocusNavigationManager::Layout layout;
    layout.sidebar = [this]() -> QWidget* { return sidebar_; };
    layout.paneCount = [this] { return panes_->current() ? panes_->current()->paneCount() : 0; };
    layout.pane = [this](int index) { return panes_->current() ? panes_->current()->viewController(index) : nullptr; };
    layout.setPushOrigin = [this](int index) {
        if (panes_->current())
            panes_->current()->programmaticPushOriginIndex = index;
    };
    layout.selectedSongsChanged = [this](const SongList& songs) { selectionChanged(songs); };
    focus_ = std::make_unique<FocusNavigationManager>(std::move(layout));
    sidebar_->installEventFilter(this);
    focusFollowing_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now)
            return;
        if (now == sidebar_ || sidebar_->isAncestorOf(now))
            return focus_->focusDidEnterSidebar();
        const VeskKit::PaneNavigationController* stack = panes_->current();
        for (int i = 0; stack && i < stack->paneCount(); ++i)
            if (stack->wrapper(i)->isAncestorOf(now))
                return focus_->focusDidEnterPane(i);
    });
}

bool RegularContentViewController::handleKeyPress(QKeyEvent* event, QWidget* receiver)
{
    FocusNavigationManager* manager = FocusNavigationManager::of(receiver);
    if (!manager)
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) || event->text().isEmpty())
        return false;
    return manager->handleTypeAhead(event->text());
}

bool RegularContentViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sidebar_->viewport()) {
        // The Playlists heading's add button: the menu's New Playlist.
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = sidebar_->indexAt(at);
            if (SidebarDelegate::hasAddButton(index) && SidebarDelegate::addButtonRect(sidebar_->visualRect(index)).contains(at)) {
                const bool nearby = index.data(SidebarModel::keyRole).toString() == SidebarModel::nearbySwitchKey;
                if (services_.perform)
                    services_.perform(nearby ? MenuCommand::toggleNearbySharing : MenuCommand::newPlaylist);
                return true;
            }
        }
        return drop_->handle(event) || QWidget::eventFilter(watched, event);
    }
    if (watched == sidebar_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Right && key->modifiers() == Qt::NoModifier && focus_->focusTarget(FocusColumn::paneAt(0))) {
            focus_->moveFocusHorizontally(1);
            return true;
        }
        if (handleSidebarKey(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool RegularContentViewController::handleSidebarKey(const QKeyEvent* key)
{
    const QModelIndex current = sidebar_->currentIndex();
    // Alt with Up or Down moves a user playlist or utility list one place within its group.
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::AltModifier) {
        const QString movedKey = current.data(SidebarModel::keyRole).toString();
        if (const auto move = SidebarDrop::stepMove(model_->items(), movedKey, key->key() == Qt::Key_Up ? -1 : 1))
            SidebarDrop::perform(*move, drop_->actions());
        return true;
    }
    // The menu key and Shift+F10 open the selected row's menu.
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        if (current.isValid())
            showRowMenu(sidebar_->visualRect(current).center());
        return true;
    }
    return false;
}

void RegularContentViewController::selectSectionTitled(const QString& title)
{
    for (const SidebarItem& item : model_->items())
        if (item.kind == SidebarItem::Kind::section && item.title == title)
            return select(item.key);
}

RegularContentViewController::~RegularContentViewController()
{
    // The children go after the members: nothing they do on the way may reach the focus manager.
    disconnect(focusFollowing_);
    sidebar_->removeEventFilter(this);
}

SongsPane* RegularContentViewController::songsPane() const
{
    const VeskKit::PaneNavigationController* stack = panes_->stack(songsKey);
    return stack ? qobject_cast<SongsPane*>(stack->viewController(0)) : nullptr;
}

QWidget* RegularContentViewController::currentRootPage() const
{
    const VeskKit::PaneNavigationController* stack = panes_->current();
    return stack ? stack->viewController(0) : nullptr;
}

QMenu* RegularContentViewController::showRowMenu(const QPoint& position)
{
    const QModelIndex index = sidebar_->indexAt(position);
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= model_->items().size())
        return nullptr;
    const SidebarItem& item = model_->items()[static_cast<std::size_t>(index.row())];
    if (item.kind == SidebarItem::Kind::playlist) {
        showPlaylistMenu(item.key, position);
        return nullptr;
    }
    // A playlist's menu is the item menu above; the other rows' menus take these.
    QPointer<RegularContentViewController> self(this);
    SidebarMenus::RowActions actions;
    actions.hide = [library = services_.library](const QString& key) { SidebarContentReader::hideUtilityList(library.lock(), key); };
    actions.library = services_.library;
    actions.folderSubscriptions = services_.folderSubscriptions;
    actions.alerts = services_.alerts;
    actions.peerMenu = [self](const QString& fingerprint) { return self ? self->peerMenu(fingerprint) : nullptr; };
    shownRowMenu_ = SidebarMenus::popUp(item, sidebar_, position, services_.inBackground, actions);
    return shownRowMenu_;
}

QMenu* RegularContentViewController::lastRowMenu() const
{
    return shownRowMenu_;
}

std::shared_ptr<VeskKitCore::Menu> RegularContentViewController::peerMenu(const QString& fingerprint) const
{
    return PeerMenus::windowPeerMenu(services_, peers_.get(), window(), fingerprint);
}

void RegularContentViewController::showPlaylistMenu(const QString& key, const QPoint& position)
{
    // The playlist and its songs are read off the GUI thread; the library's item menu is then made from
    // them as they are now.
    QPointer<RegularContentViewController> self(this);
    services_.inBackground([self, key, position, library = services_.library] {
        const auto living = library.lock();
        PlaylistPtr found;
        if (living)
            for (const PlaylistPtr& playlist : living->playlists())
                if (playlist && WindowRequests::playlistKey(*playlist) == key)
                    found = playlist;
        if (!found)
            return;
        // What the menu offers depends on the songs: resolved here, held by the playlist after.
        (void)found->songs();
        VeskKitCore::onMainQueue([self, found, position] {
            if (!self)
                return;
            MenuRequest request;
            request.entity = found;
            const LibraryMenus menus(std::make_shared<SystemMenuActions>(self->services_));
            if (QMenu* menu = LibraryMenus::shown(menus.songMenu(request), self->sidebar_)) {
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(self->sidebar_->viewport()->mapToGlobal(position));
                self->shownRowMenu_ = menu;
            }
        });
    });
}

void RegularContentViewController::toggleInspector()
{
    const bool showing = !inspector_->isShowing();
    inspector_->toggle();
    // The window makes room for the column it opens, and gives back what it took when it closes, unless
    // it fills the screen or was resized meanwhile by the user.
    QWidget* window = this->window();
    if (window == this || window->isMaximized() || window->isFullScreen())
        return;
    // A bound desktop plug-in sizes its scene's window itself, and keeps the growth across launches.
    if (const QString scene = window->property("sceneIdentifier").toString(); !scene.isEmpty()) {
        const bool taken = showing ? services_.growWindow && services_.growWindow(scene, InspectorColumn::columnWidth)
                                   : services_.restoreWindow && services_.restoreWindow(scene);
        if (taken)
            return;
    }
    if (showing) {
        // Only as far as the screen's free area reaches (moving the window left if need be); what is
        // missing the panes give up.
        const QScreen* screen = window->screen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        const QRect frame = window->frameGeometry();
        const int room = available.isValid() ? std::max(0, available.width() - frame.width()) : InspectorColumn::columnWidth;
        grownBy_ = std::min(InspectorColumn::columnWidth, room);
        if (grownBy_ == 0) {
            grownWidth_ = 0;
            return;
        }
        grownWidth_ = window->width() + grownBy_;
        if (available.isValid() && frame.right() + grownBy_ > available.right())
            window->move(window->x() - (frame.right() + grownBy_ - available.right()), window->y());
        window->resize(grownWidth_, window->height());
    } else if (grownWidth_ && window->width() == grownWidth_) {
        window->resize(grownWidth_ - grownBy_, window->height());
        grownWidth_ = 0;
    }
}

bool RegularContentViewController::goBack()
{
    return panes_->goBack();
}

void RegularContentViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        goBack();
        event->accept();
        return;
    }
    // Return that no list or field used opens the focused item, from its pane.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // A field of the inspector keeps its Return.
        const bool inInspector = inspector_->isAncestorOf(window()->focusWidget());
        if (FocusNavigable* target = inInspector ? nullptr : focus_->currentFocusTarget()) {
            if (const FocusColumn column = focus_->focusedColumn(); !column.isSidebar() && panes_->current())
                panes_->current()->programmaticPushOriginIndex = *column.pane;
            target->activateFocusedItem();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

int RegularContentViewController::sidebarWidth() const
{
    return sidebar_->maximumWidth();
}

void RegularContentViewController::applySidebarWidth(int width)
{
    sidebar_->setFixedWidth(width);
    topButtons_->setAvailableWidth(width);
    resizer_->setCurrentWidth(width);
}

void RegularContentViewController::setPeerSource(std::shared_ptr<SidebarPeerSource> source)
{
    peers_ = std::move(source);
    reloadSidebar();
}

const VeskKitCore::Defaults::Key& RegularContentViewController::lastDestinationKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("LastSidebarDestination"));
    return key;
}

void RegularContentViewController::reloadSidebar()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::uint64_t token = ++sidebarToken_;
    // The nearby layer answers on this thread; its devices join what the library gives.
    std::vector<SidebarItem> peers = SidebarContentReader::peerItems(peers_.get());
    QPointer<RegularContentViewController> self(this);
    services_.inBackground([self, token, library = services_.library, peers = std::move(peers)] {
        SidebarContent content = SidebarContentReader::read(library.lock());
        content.peers = peers;
        content.nearbyOn = VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer());
        VeskKitCore::onMainQueue([self, token, content = std::move(content)] {
            if (!self || token != self->sidebarToken_)
                return;
            self->model_->setContent(content);
            if (!self->pendingDestination_.isEmpty() && self->model_->rowForKey(self->pendingDestination_) >= 0)
                self->select(std::exchange(self->pendingDestination_, QString()));
            // Home is where the window opens when the settings say so, else the destination left at the last
            // quit; both are known once the content was first read.
            if (std::exchange(self->readContentOnce_, true))
                return;
            if (!content.homeSymbol.isEmpty()
                && VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QStringLiteral("startOnHello"))))
                self->select(SidebarModel::homeKey);
            else if (const auto last = VeskKitCore::Defaults::stringFor(lastDestinationKey()); last && self->model_->rowForKey(*last) >= 0)
                self->select(*last);
        });
    });
}

void RegularContentViewController::showDestination(const QString& key)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (model_->rowForKey(key) >= 0) {
        pendingDestination_.clear();
        return select(key);
    }
    pendingDestination_ = key;
    reloadSidebar();
}

void RegularContentViewController::select(const QString& key)
{
    const int row = model_->rowForKey(key);
    if (row < 0)
        return;
    const QModelIndex index = model_->index(row);
    if (sidebar_->currentIndex() != index)
        sidebar_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        selectRow(row);
}

void RegularContentViewController::selectRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= model_->items().size())
        return;
    const SidebarItem& item = model_->items()[static_cast<std::size_t>(row)];
    if (!item.isDestination()) {
        // A heading is never the destination: the selection stays where it was.
        select(selectedKey_.isEmpty() ? songsKey : selectedKey_);
        return;
    }
    selectedKey_ = item.key;
    selectedPlace_ = SidebarModel::placeOf(model_->items(), row);
    if (readContentOnce_)
        VeskKitCore::Defaults::setString(item.key, lastDestinationKey());
    panes_->showStack(item.key, item.kind == SidebarItem::Kind::section || item.kind == SidebarItem::Kind::home,
                      [this, &item] { return makePane(item); });
}

// A page opened from a pane becomes the next pane of the stack shown.
void RegularContentViewController::installRoutes()
{
    QPointer<RegularContentViewController> self(this);
    auto& routes = services_.routes;
    routes.push = [self](QWidget* page) {
        if (self)
            self->panes_->push(page);
        else
            delete page;
    };
    routes.pop = [self](QWidget* page) {
        if (self)
            self->panes_->pop(page);
    };
    // Opening an entity pushes the page its part's factory makes, when that part provides one.
    const auto opening = [self](auto factory) {
        return [self, factory](const auto& entity) {
            const PageFactories* pages = self ? self->services_.pages.get() : nullptr;
            if (pages && pages->*factory)
                self->services_.routes.push((pages->*factory)(entity, self->services_));
        };
    };
    routes.openAlbum = opening(&PageFactories::album);
    routes.openArtist = opening(&PageFactories::artist);
    routes.openCollection = opening(&PageFactories::collection);
    routes.openPlaylist = [self](const QString& playlistId) {
        if (self)
            self->select(playlistId);
    };
}

void RegularContentViewController::setDropActions(SidebarDrop::Actions actions)
{
    drop_->setActions(std::move(actions));
}

bool RegularContentViewController::dropSongs(const QPoint& position, const QStringList& identifiers)
{
    return drop_->dropSongs(position, identifiers);
}

void RegularContentViewController::playPlaylist(const QString& key)
{
    QPointer<RegularContentViewController> self(this);
    SidebarContentReader::playPlaylist(services_.library, key, services_.inBackground, [self](const SongList& songs) {
        if (self && self->services_.play)
            self->services_.play(songs, 0);
    });
}

QWidget* RegularContentViewController::makePane(const SidebarItem& item)
{
    if (item.kind == SidebarItem::Kind::section && item.key == songsKey)
        return new SongsPane(services_);
    return SidebarContentReader::makePage(item, services_, &CompactScreens::section);
}

} // namespace Tolva
