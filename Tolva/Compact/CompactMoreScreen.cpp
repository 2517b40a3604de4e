/*
 * Builds the More list from a snapshot of the library and the devices, and turns clicks, keys and
 * drops on its rows into pages, playback or commands. A reload reads in the background and returns
 * to the GUI thread, where the content is stored and the model rebuilt from it. Row keys steer
 * what follows: some name an action, some a position among the featured entities, and the rest go
 * to the sidebar's page maker. Pages are shown through a weakly held navigation delegate, so one
 * has to be set before a row can open its page.
 */
#include "Tolva/Compact/CompactMoreScreen.h"

#include "Tolva/Common/PeerMenus.h"
#include "Tolva/Compact/CompactMoreTopBar.h"
#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Sidebar/SidebarContentReader.h"
#include "Tolva/Sidebar/SidebarDelegate.h"
#include "Tolva/Sidebar/SidebarDropTarget.h"
#include "Tolva/Sidebar/SidebarMenus.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace Tolva {

CompactMoreScreen::CompactMoreScreen(WindowServices services, std::vector<LibrarySection> sections, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), sections_(std::move(sections)), topBar_(new CompactMoreTopBar(services_.perform, this)),
      model_(new SidebarModel(this)), list_(new QListView(this)), drop_(nullptr)
{
    // The default goes in before the drop target is given the runner and before the first reload
    // calls it.
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    setObjectName(QStringLiteral("compactMore"));
    setWindowTitle(VeskKitCore::localizedString(QStringLiteral("More"), QStringLiteral("Localizable")));
    // The first read lands later, so the rows start from empty content.
    model_->setItems(MoreScreenRows::build(sections_, content_, expanded_));
    list_->setModel(model_);
    auto* rows = new SidebarDelegate(list_);
    rows->play = [this](const QModelIndex& index) { playPlaylist(index.data(SidebarModel::keyRole).toString()); };
    list_->setItemDelegate(rows);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->installEventFilter(this);
    // User playlists and utility lists are dragged into order; songs from the lists drop on rows.
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDefaultDropAction(Qt::CopyAction);
    list_->viewport()->setAcceptDrops(true);
    list_->viewport()->installEventFilter(this);
    drop_ = new SidebarDropTarget(list_, model_, services_.library, services_.inBackground, this);
    drop_->setActions(SidebarDropTarget::libraryActions(services_.library, services_.playlists, services_.libraryActions, [peers = services_.peers] { return peers; }));
    // The row is looked up when the spring fires, since a reload may have moved it after the drag
    // began; open ignores a row outside the model.
    drop_->setSpringOpen([this](const QString& key) { open(model_->rowForKey(key)); });
    connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { open(index.row()); });
    connect(list_, &QWidget::customContextMenuRequested, this, &CompactMoreScreen::showRowMenu);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(topBar_);
    column->addWidget(list_, 1);

    SidebarContentReader::observeSources(this, services_, [this] { reload(); });
    // The entries' counts follow the library.
    if (LibraryEvents* library = Library::eventsOf(services_.library))
        connect(library, &LibraryEvents::changed, this, &CompactMoreScreen::reload);
    reload();
}

CompactMoreScreen::~CompactMoreScreen() = default;

// Each call takes a new token, and a result is shown only while its token is the newest. After two
// quick calls, with tokens 1 and 2, the first result finds readToken_ at 2 and is dropped,
// whichever read ends first. The token is touched on the GUI thread alone, so it needs no lock.
void CompactMoreScreen::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::uint64_t token = ++readToken_;
    QPointer<CompactMoreScreen> self(this);
    // The devices are asked here, the rest is read beside them: one snapshot for every row.
    services_.inBackground([self, token, sections = sections_, library = services_.library,
                            peers = SidebarContentReader::peerItems(services_.peers.get())] {
        // Runs off the GUI thread: the library is locked for the read, giving null if it has gone,
        // and the screen's pointer is merely carried along, to be tested back on the GUI thread.
        MoreContent content = MoreScreenRows::read(library.lock(), sections);
        content.lists.peers = peers;
        VeskKitCore::onMainQueue([self, token, content = std::move(content)]() mutable {
            if (self && token == self->readToken_)
                self->present(std::move(content));
        });
    });
}

// Content and rows change together, because a featured row's key stands for a position in
// content_.featuredEntities; old rows over new content would open the wrong entity.
void CompactMoreScreen::present(MoreContent content)
{
    TOLVA_ASSERT_MAIN_THREAD();
    content_ = std::move(content);
    model_->setItems(MoreScreenRows::build(sections_, content_, expanded_));
}

// Takes over the page: it goes to the navigator, or is deleted when none is left, so a caller must
// not touch it afterwards.
void CompactMoreScreen::push(QWidget* page)
{
    const auto navigator = navigator_.lock();
    if (!navigator) {
        delete page;
        return;
    }
    // Handed on before the page is shown, so that a page opened from it finds the same navigator.
    if (auto* delegating = dynamic_cast<NavigationDelegating*>(page))
        delegating->setNavigationDelegate(navigator_);
    navigator->show(page, windowTitle(), this);
}

// The songs may arrive after the screen has gone, so it is tested again in the callback; without a
// play service nothing happens.
void CompactMoreScreen::playPlaylist(const QString& key)
{
    QPointer<CompactMoreScreen> self(this);
    SidebarContentReader::playPlaylist(services_.library, key, services_.inBackground, [self](const SongList& songs) {
        if (self && self->services_.play)
            self->services_.play(songs, 0);
    });
}

// Needs no new read: the rows are built again from the content already held.
void CompactMoreScreen::expandFeatured()
{
    expanded_ = true;
    model_->setItems(MoreScreenRows::build(sections_, content_, expanded_));
}

void CompactMoreScreen::showFullFeaturedSection()
{
    if (!sections_.empty())
        push(CompactScreens::section(sections_.front(), services_));
}

// Tries the entity's type in turn. An index outside the list, or an entity of none of these types,
// gives null, and open then pushes nothing.
QWidget* CompactMoreScreen::featuredPage(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= content_.featuredEntities.size())
        return nullptr;
    const MediaEntityPtr& entity = content_.featuredEntities[static_cast<std::size_t>(index)];
    if (const auto album = std::dynamic_pointer_cast<Album>(entity))
        return CompactScreens::album(album, services_);
    if (const auto artist = std::dynamic_pointer_cast<Artist>(entity))
        return CompactScreens::artist(artist, services_);
    if (const auto collection = std::dynamic_pointer_cast<Playlist>(entity))
        return CompactScreens::collection(collection, services_);
    return nullptr;
}

void CompactMoreScreen::open(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= model_->items().size())
        return;
    // A copy, so that a rebuild of the model while the row is handled leaves the item intact.
    const SidebarItem item = model_->items()[static_cast<std::size_t>(row)];
    if (!item.isDestination())
        return;
    if (item.key == MoreScreenRows::showMoreKey)
        return expandFeatured();
    if (item.key == MoreScreenRows::seeAllKey)
        return showFullFeaturedSection();
    if (item.key == SidebarModel::newPlaylistKey) {
        if (services_.perform)
            services_.perform(MenuCommand::newPlaylist);
        return;
    }
    if (const int featured = MoreScreenRows::featuredIndex(item.key); featured >= 0) {
        // A song of a featured Songs list plays from there; the other items open their page.
        const auto& entities = content_.featuredEntities;
        if (std::dynamic_pointer_cast<Song>(entities.at(static_cast<std::size_t>(featured)))) {
            // Each entity adds one entry, so positions carry over: a click on the third of five
            // songs passes five entries and start 2.
            SongList songs;
            for (const MediaEntityPtr& entity : entities)
                songs.push_back(std::dynamic_pointer_cast<Song>(entity));
            if (services_.play)
                services_.play(songs, static_cast<std::size_t>(featured));
            return;
        }
        if (QWidget* page = featuredPage(featured))
            push(page);
        return;
    }
    // Tested before the page is made, as push would only delete it again.
    if (navigator_.expired())
        return;
    QWidget* page = SidebarContentReader::makePage(item, services_, &CompactScreens::section);
    // A device's library is left when the device goes.
    if (item.kind == SidebarItem::Kind::peer)
        page->setProperty(CompactScreens::screenNameProperty, CompactScreens::screenName(CompactScreenKind::peerLibrary));
    push(page);
}

QMenu* CompactMoreScreen::showRowMenu(const QPoint& position)
{
    const QModelIndex index = list_->indexAt(position);
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= model_->items().size())
        return nullptr;
    SidebarMenus::RowActions actions;
    // Holds the library weakly and not the screen, so it can still be called once the screen has
    // gone.
    actions.hide = [library = services_.library](const QString& key) { SidebarContentReader::hideUtilityList(library.lock(), key); };
    actions.library = services_.library;
    actions.folderSubscriptions = services_.folderSubscriptions;
    actions.alerts = services_.alerts;
    QPointer<CompactMoreScreen> self(this);
    actions.peerMenu = [self](const QString& fingerprint) -> std::shared_ptr<VeskKitCore::Menu> {
        return self ? PeerMenus::windowPeerMenu(self->services_, self->services_.peers.get(), self->window(), fingerprint)
                    : nullptr;
    };
    return SidebarMenus::popUp(model_->items()[static_cast<std::size_t>(index.row())], list_, position, services_.inBackground, actions);
}

// Sees events before the watched widget does, and returning true ends them here. Mouse and drag
// events reach the viewport and are offered to the drop target first; keys reach the list itself.
bool CompactMoreScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport())
        return drop_->handle(event) || QWidget::eventFilter(watched, event);
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = list_->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && current.isValid()) {
            open(current.row());
            return true;
        }
        // Alt with Up or Down moves a user playlist or utility list one place within its group.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::AltModifier) {
            // Up is a step of -1, Down of +1. The key is used up even when there is no move to
            // make, so the list does not change its current row instead.
            if (const auto move = SidebarDrop::stepMove(model_->items(), current.data(SidebarModel::keyRole).toString(),
                                                        key->key() == Qt::Key_Up ? -1 : 1))
                SidebarDrop::perform(*move, drop_->actions());
            return true;
        }
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            // visualRect gives viewport coordinates, the ones showRowMenu expects, so the menu
            // opens at the middle of the current row.
            if (current.isValid())
                showRowMenu(list_->visualRect(current).center());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Tolva
