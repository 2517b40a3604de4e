#include "Tolva/Window/RegularContentViewController.h"

#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Window/SidebarDelegate.h"
#include "Tolva/Window/SidebarResizer.h"
#include "Tolva/Window/SongsPane.h"

#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>

namespace Tolva {

namespace {

// A user playlist keeps its identifier through renames; a smart playlist is known by its name.
QString playlistKey(const Playlist& playlist)
{
    if (const auto* user = dynamic_cast<const UserPlaylist*>(&playlist))
        return QStringLiteral("user:") + user->uuid();
    return QStringLiteral("smart:") + playlist.name().value_or(QString());
}

SidebarContent readSidebarContent(const std::shared_ptr<Library>& library)
{
    SidebarContent content;
    if (library)
        for (const PlaylistPtr& playlist : library->playlists())
            if (playlist)
                content.playlists.push_back({SidebarItem::Kind::playlist, playlist->name().value_or(QString()), playlistKey(*playlist)});
    for (const FolderSource& source : FolderSourceStore::all())
        content.folderSources.push_back({SidebarItem::Kind::folderSource, source.displayName, source.sourceKey()});
    return content;
}

} // namespace

RegularContentViewController::RegularContentViewController(WindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), model_(new SidebarModel(this)), sidebar_(new QListView(this)),
      resizer_(new ResizerView(this)), panes_(new QStackedWidget(this))
{
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    installRoutes();
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setModel(model_);
    sidebar_->setItemDelegate(new SidebarDelegate(sidebar_));
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setMouseTracking(true);
    sidebar_->setAttribute(Qt::WA_MacShowFocusRect, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar_);
    row->addWidget(resizer_);
    row->addWidget(panes_, 1);

    applySidebarWidth(SidebarResizer::storedWidth());
    connect(resizer_, &ResizerView::widthChanged, this, &RegularContentViewController::applySidebarWidth);
    connect(resizer_, &ResizerView::dragFinished, this, [](int width) { SidebarResizer::storeWidth(width); });
    connect(sidebar_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { selectRow(current.row()); });
    // A reset (playlists changed) keeps the destination that was selected, or falls back to Songs.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        select(model_->rowForKey(selectedKey_) >= 0 ? selectedKey_ : songsKey);
    });

    QPointer<RegularContentViewController> self(this);
    auto& center = VeskKitCore::NotificationCenter::defaultCenter();
    for (const QString& name : {LibraryNotifications::playlistsDidUpdate(), QString::fromLatin1(FolderSourceStore::changedNotification)})
        observations_.push_back(center.addObserver(name, nullptr, [self](const VeskKitCore::Notification&) {
            VeskKitCore::onMainQueue([self] {
                if (self)
                    self->reloadSidebar();
            });
        }));
    // The Go menu's sections (named by their shown title) and its search command.
    observations_.push_back(center.addObserver(QStringLiteral("MenuActions.navigateToSidebarItem"), nullptr,
        [self](const VeskKitCore::Notification& notification) {
            const QString title = notification.userInfo.value(QStringLiteral("title")).toString();
            VeskKitCore::onMainQueue([self, title] {
                if (self)
                    self->selectSectionTitled(title);
            });
        }));
    observations_.push_back(center.addObserver(QStringLiteral("MenuActions.openSearch"), nullptr, [self](const VeskKitCore::Notification&) {
        VeskKitCore::onMainQueue([self] {
            if (!self)
                return;
            self->select(songsKey);
            self->songsPane()->focusSearch();
        });
    }));
    select(songsKey);
    reloadSidebar();
}

void RegularContentViewController::selectSectionTitled(const QString& title)
{
    for (const SidebarItem& item : model_->items())
        if (item.kind == SidebarItem::Kind::section && item.title == title)
            return select(item.key);
}

RegularContentViewController::~RegularContentViewController() = default;

SongsPane* RegularContentViewController::songsPane() const
{
    return qobject_cast<SongsPane*>(panesByKey_.value(songsKey));
}

int RegularContentViewController::sidebarWidth() const
{
    return sidebar_->maximumWidth();
}

void RegularContentViewController::applySidebarWidth(int width)
{
    sidebar_->setFixedWidth(width);
    resizer_->setCurrentWidth(width);
}

void RegularContentViewController::reloadSidebar()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::uint64_t token = ++sidebarToken_;
    QPointer<RegularContentViewController> self(this);
    services_.inBackground([self, token, library = services_.library] {
        SidebarContent content = readSidebarContent(library.lock());
        VeskKitCore::onMainQueue([self, token, content = std::move(content)] {
            if (self && token == self->sidebarToken_)
                self->model_->setContent(content);
        });
    });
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
    QWidget*& pane = panesByKey_[item.key];
    if (!pane) {
        pane = makePane(item);
        panes_->addWidget(pane);
    }
    panes_->setCurrentWidget(pane);
}

// A page opened from a pane is shown in its place until pane stacks come.
void RegularContentViewController::installRoutes()
{
    QPointer<RegularContentViewController> self(this);
    auto& routes = services_.routes;
    routes.push = [self](QWidget* page) {
        if (!self || !page)
            return;
        self->panes_->addWidget(page);
        self->panes_->setCurrentWidget(page);
    };
    routes.openAlbum = [self](const AlbumPtr& album) {
        if (self && self->services_.pages && self->services_.pages->album)
            self->services_.routes.push(self->services_.pages->album(album, self->services_));
    };
    routes.openArtist = [self](const ArtistPtr& artist) {
        if (self && self->services_.pages && self->services_.pages->artist)
            self->services_.routes.push(self->services_.pages->artist(artist, self->services_));
    };
    routes.openPlaylist = [self](const QString& playlistId) {
        if (self)
            self->select(playlistId);
    };
}

QWidget* RegularContentViewController::makePane(const SidebarItem& item)
{
    if (item.kind == SidebarItem::Kind::section && item.key == songsKey)
        return new SongsPane(services_.library, {services_.play, services_.perform, services_.selectSongs, services_.inBackground});
    const PageFactories* pages = services_.pages.get();
    QWidget* page = nullptr;
    if (pages && item.kind == SidebarItem::Kind::section && pages->section)
        page = pages->section(item.key, services_);
    else if (pages && item.kind == SidebarItem::Kind::playlist && pages->playlist)
        page = pages->playlist(item.key, services_);
    else if (pages && item.kind == SidebarItem::Kind::folderSource && pages->folderSource)
        page = pages->folderSource(item.key, services_);
    if (page)
        return page;
    if (item.kind == SidebarItem::Kind::section)
        return CompactScreens::make({item.key, nullptr, {}, {}});
    auto* pane = new PlaceholderPane({item.title, nullptr, {}, {}});
    pane->setWindowTitle(item.title);
    return pane;
}

} // namespace Tolva
