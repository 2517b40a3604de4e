/*
 * Shows albums as a tile grid, a cover flow or an empty state, three pages of one stack over one
 * shared model. Content enters through reload(), which reads a provider directly or the library in
 * the background, and install() puts it into the model and lets applyTileSize() pick the page. The
 * stored settings for size, sorting and grouping are read again each time they are needed, so the
 * menu's actions write a setting first and refresh afterwards. An empty provider_ marks the
 * library's own grid, the only one with a menu, groups and the empty state.
 */
#include "Tolva/Browse/Grids/AlbumGridPane.h"
#include "Tolva/Browse/ClickOpens.h"

#include "Tolva/Browse/Grids/AlbumGridGroupDelegate.h"
#include "Tolva/Browse/Grids/AlbumGridModel.h"
#include "Tolva/Browse/Grids/CoverFlowView.h"
#include "Tolva/Browse/Grids/GridRowKeys.h"
#include "Tolva/Browse/Lists/TypeAheadListView.h"
#include "Tolva/Browse/ReloadOnChange.h"
#include "Tolva/Browse/SongMenu.h"
#include "Tolva/Common/LibraryEmptyStateView.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Grid/GridTileDelegate.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Presentation/IndexedCollation.h"
#include "TolvaCore/Library/Presentation/Sorting.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;

QString text(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

// A stored sort of 5 or more reads as by title.
int storedSorting()
{
    // Negative numbers fall back to 0 as well, so callers can compare the result without checking
    // its range.
    const qint64 raw = Defaults::integerFor(DefaultsKey::albumSortingInLibrary());
    return raw >= 0 && raw < 5 ? static_cast<int>(raw) : 0;
}

} // namespace

// The model's constructor argument comes from services_, not from the parameter, which has been
// moved from by then. services_ must therefore be declared before model_.
AlbumGridPane::AlbumGridPane(WindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), model_(new AlbumGridModel(services_.artwork, this))
{
    build(text("Albums", "Library"));
}

// With a provider the pane shows just the albums that it returns, always at medium size and
// without groups.
AlbumGridPane::AlbumGridPane(const QString& title, AlbumsProvider albums, WindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), provider_(std::move(albums)), model_(new AlbumGridModel(services_.artwork, this))
{
    build(title);
}

AlbumGridPane::~AlbumGridPane() = default;

void AlbumGridPane::build(const QString& title)
{
    // Filled before anything below can call reload(), which uses it without a test.
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    setObjectName(QStringLiteral("albumGrid"));
    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TypeStyles::semibold24().font());
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("albumGridViewMenu"));
    menuButton_->setText(QStringLiteral("\u2026"));
    menuButton_->setToolTip(text("Metadata.AlbumSize", "Metadata"));
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setAutoRaise(true);
    menuButton_->setVisible(!provider_);
    QPointer<AlbumGridPane> self(this);
    if (!provider_) {
        // Filled as it opens, so its marks follow the settings.
        auto* viewMenu = new QMenu(menuButton_);
        connect(viewMenu, &QMenu::aboutToShow, this, [this, viewMenu] { fillViewMenu(viewMenu); });
        menuButton_->setMenu(viewMenu);
    }

    stack_ = new QStackedWidget(this);
    // grid_ keeps this view under its base type and applyTileSize() casts it back, so no other
    // kind of view may take its place.
    auto* tiles = new TypeAheadListView(stack_);
    tiles->setUpAsTileGrid();
    grid_ = tiles;
    grid_->setObjectName(QStringLiteral("albumGridTiles"));
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setDragEnabled(true);
    grid_->setDragDropMode(QAbstractItemView::DragOnly);
    grid_->setModel(model_);
    delegate_ = new AlbumGridGroupDelegate(grid_);
    grid_->setItemDelegate(delegate_);
    // Translates a row into a focus path; title rows have none.
    new GridRowKeys(grid_, this, [this](int row) -> std::optional<FocusPath> {
        const auto album = model_->albumIndexAt(row);
        return album ? std::optional<FocusPath>(FocusPath{0, int(*album)}) : std::nullopt;
    });
    coverFlow_ = new CoverFlowView(stack_);
    coverFlow_->setObjectName(QStringLiteral("albumCoverFlow"));
    coverFlow_->setModel(model_);
    // The plain tile delegate is enough here, as wantsGroups() asks for no titles at this size.
    coverFlow_->setItemDelegate(new AlbumGridCellDelegate(coverFlow_));
    // These callbacks live in child widgets and hold the pane through a guarded pointer, so a late
    // call finds null and does nothing.
    coverFlow_->activated = [self](int row) {
        if (self)
            self->openAlbum(row);
    };
    coverFlow_->contextMenuRequested = [self](int row, const QPoint& point) {
        if (self)
            self->showMenuFor(row, point);
    };
    empty_ = new LibraryEmptyStateView([self] {
        if (self && self->services_.perform)
            self->services_.perform(MenuCommand::importMusic);
    }, stack_);
    stack_->addWidget(grid_);
    stack_->addWidget(coverFlow_);
    stack_->addWidget(empty_);
    // The window gives the keyboard to the pane: the tiles or the cover flow shown take it.
    setFocusProxy(grid_);
    // Keeps the proxy on the page in view. The empty state leaves it with the grid.
    connect(stack_, &QStackedWidget::currentChanged, this, [this] { setFocusProxy(showsCoverFlow() ? static_cast<QWidget*>(coverFlow_) : grid_); });

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 0, 12, 0);
    bar->addWidget(title_, 1);
    bar->addWidget(menuButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 6);
    layout->setSpacing(6);
    layout->addLayout(bar);
    layout->addWidget(stack_, 1);
    // The count under the grid, as the lists have theirs.
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("albumGridCount"));
    count_->setTextFormat(Qt::PlainText);
    count_->setAlignment(Qt::AlignCenter);
    count_->setFont(TypeStyles::regular13().font());
    layout->addWidget(count_);

    opensOnClickAndReturn(grid_, [this](int row) { openAlbum(row); });
    connect(delegate_, &GridTileDelegate::actionButtonTapped, this, [this](const QModelIndex& index) { playAlbum(index.row()); });
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = grid_->indexAt(point);
        // A point between tiles has no index and opens no menu. The point is relative to the
        // viewport and must be made global for showMenuFor().
        if (index.isValid())
            showMenuFor(index.row(), grid_->viewport()->mapToGlobal(point));
    });

    // Listening starts before the first read, so that changes made while it runs are heard.
    reloadOnChange(this, services_.library, LibraryChanges::songs);
    // The model is still empty here, so the library's grid starts on its empty state and leaves it
    // when install() brings albums. A grid with a provider gets its tiles sized and is filled by
    // the reload() that follows, before the constructor returns.
    applyTileSize();
    reload();
}

// 0 is medium, 2 is the cover flow, and every other number reads as small. chooseTileSize() stores
// the number of the enumerator, so the enumerators must match these cases.
AlbumGridPane::TileSize AlbumGridPane::storedTileSize()
{
    switch (Defaults::integerFor(DefaultsKey::artworkSizeInLibrary())) {
    case 0: return TileSize::medium;
    case 2: return TileSize::artStream;
    default: return TileSize::small;
    }
}

bool AlbumGridPane::showsCoverFlow() const
{
    return stack_->currentWidget() == coverFlow_;
}

bool AlbumGridPane::showsEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

// Picks the page and sizes the tiles from the current setting and model, so it has to run after
// either of them changes. The empty state is tested first and wins over the cover flow.
void AlbumGridPane::applyTileSize()
{
    const TileSize size = provider_ ? TileSize::medium : storedTileSize();
    count_->setText(DisplayUtilities::albumsString(static_cast<long long>(model_->albums().size())));
    // Under tiles only: the empty state and the cover flow stand alone.
    count_->setVisible(!model_->albums().empty() && size != TileSize::artStream);
    // A provider's grid without albums stays an empty grid, because the empty state's button
    // imports music into the library.
    if (model_->rowCount() == 0 && !provider_) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    if (size == TileSize::artStream) {
        // The tiles take their cover-flow attributes from the flow only while it shows.
        coverFlow_->setModel(model_);
        stack_->setCurrentWidget(coverFlow_);
        return;
    }
    // Takes back the attributes the cover flow gave the tiles; without this they would still be
    // handed out while the plain grid shows.
    model_->setCoverFlowAttributes({});
    static_cast<TypeAheadListView*>(grid_)->fitColumns(delegate_, size == TileSize::medium ? 2 : 3);
    // Uniform sizes are measured once: a new size is measured again. Group titles are wider than tiles.
    grid_->setUniformItemSizes(false);
    grid_->setUniformItemSizes(!model_->isGrouped());
    // Lays the tiles out at once, so the grid already has its new measures when it becomes the
    // page in view.
    grid_->doItemsLayout();
    stack_->setCurrentWidget(grid_);
}

// The setting is written first because applyTileSize() and wantsGroups() read it back. Going from
// a grouped small grid to the cover flow makes wantsGroups() false while the model still has
// titles, so the albums are read again without them.
void AlbumGridPane::chooseTileSize(TileSize size)
{
    if (Defaults::integerFor(DefaultsKey::artworkSizeInLibrary()) == static_cast<int>(size))
        return;
    Defaults::setInteger(static_cast<int>(size), DefaultsKey::artworkSizeInLibrary());
    applyTileSize();
    // Cover flow shows no groups.
    if (wantsGroups() != model_->isGrouped())
        reload();
}

void AlbumGridPane::chooseSorting(int rawSorting)
{
    if (rawSorting == storedSorting())
        return;
    Defaults::setInteger(rawSorting, DefaultsKey::albumSortingInLibrary());
    // The order is made while the albums are read, so a new sorting needs a new read and not just
    // a new layout.
    reload();
}

// Makes the same menu as the button's, filled once at the time of the call. A grid with a provider
// has none and gives null, which the caller must test.
QMenu* AlbumGridPane::makeViewMenu(QWidget* parent)
{
    if (provider_)
        return nullptr;
    auto* menu = new QMenu(parent);
    fillViewMenu(menu);
    return menu;
}

void AlbumGridPane::fillViewMenu(QMenu* menu)
{
    menu->clear();
    // clear() removes the actions but not their groups, which are children of the menu. Without
    // this line each opening would leave three more behind.
    qDeleteAll(menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    QPointer<AlbumGridPane> self(this);
    const auto section = [menu](const QString& title) {
        menu->addSection(title);
        return new QActionGroup(menu);
    };
    // The group makes its entries exclusive. The action is returned so that the caller can also
    // disable it, as the grouping entry does.
    const auto checked = [menu](QActionGroup* group, const QString& title, bool on, std::function<void()> act) {
        QAction* action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(on);
        group->addAction(action);
        // The menu is the connection's context, so the connection ends with it. The pane may go
        // earlier, hence the guarded pointer in the actions.
        QObject::connect(action, &QAction::triggered, menu, std::move(act));
        return action;
    };
    const TileSize size = storedTileSize();
    const qint64 rawSize = Defaults::integerFor(DefaultsKey::artworkSizeInLibrary());
    QActionGroup* sizes = section(text("Metadata.AlbumSize", "Metadata"));
    const std::pair<const char*, TileSize> sizeEntries[] = {
        {"Small Size", TileSize::small}, {"Medium Size", TileSize::medium}, {"Art Stream", TileSize::artStream}};
    for (const auto& [key, entry] : sizeEntries)
        checked(sizes, text(key, "Settings"), rawSize == static_cast<int>(entry), [self, entry = entry] {
            if (self)
                self->chooseTileSize(entry);
        });
    QActionGroup* sorts = section(text("Sort.Albums", "Metadata"));
    const int sorting = storedSorting();
    for (Album::Sorting entry : Album::allSortings())
        checked(sorts, SongMenu::menuText(Sorting::albumSortingTitle(entry)), static_cast<int>(entry) == sorting, [self, entry] {
            if (self)
                self->chooseSorting(static_cast<int>(entry));
        });
    // Grouping is offered for the alphabetical sorts outside cover flow.
    QActionGroup* grouping = section(text("Metadata.Group", "Metadata"));
    // Sorting 1 with small tiles allows grouping; sorting 3, or the cover flow at any sorting,
    // disables the entry.
    const bool allowed = sorting < 2 && size != TileSize::artStream;
    const qint64 group = Defaults::integerFor(DefaultsKey::albumGroupingInLibrary());
    checked(grouping, text("Sort.Alphabetically", "Metadata"), group == 0 && allowed, [self] {
        Defaults::setInteger(0, DefaultsKey::albumGroupingInLibrary());
        if (self)
            self->reload();
    })->setEnabled(allowed);
    // Sorting 2 and above cannot be grouped, so this entry is marked then even if the stored
    // grouping is still 0.
    checked(grouping, text("None", "Localizable"), group != 0 || sorting >= 2, [self] {
        Defaults::setInteger(1, DefaultsKey::albumGroupingInLibrary());
        if (self)
            self->reload();
    });
}

// Tells what the settings ask for, while the model's isGrouped() tells what is installed. Callers
// compare the two to decide whether a new read is needed.
bool AlbumGridPane::wantsGroups() const
{
    // Alphabetical groups in the library's grid, for the alphabetical sorts, outside cover flow.
    return !provider_ && Defaults::integerFor(DefaultsKey::albumGroupingInLibrary()) == 0 && storedSorting() < 2 &&
           storedTileSize() != TileSize::artStream;
}

void AlbumGridPane::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A provider is called right here on the GUI thread, so its albums are installed before
    // reload() returns.
    if (provider_) {
        install(AlbumGridModel::deduplicated(provider_()), {});
        return;
    }
    // When the tracker refuses a start, nothing is read now; the repeat comes from the end of a
    // running load, where finish() can ask for one.
    if (!loads_.mayStartForChange())
        return;
    const std::uint64_t number = loads_.start();
    QPointer<AlbumGridPane> self(this);
    // The grouping wish is read on the GUI thread as the job is made, so the job keeps the answer
    // from the time of the request even if a setting changes while it runs.
    services_.inBackground([self, number, library = services_.library, groups = wantsGroups()] {
        using Content = std::pair<AlbumList, std::vector<AlbumGridModel::Header>>;
        // Stays without a value when the library is gone, which leaves the shown tiles alone. An
        // empty library gives a value with no albums and clears them.
        std::optional<Content> content;
        if (const auto living = library.lock()) {
            auto [sorted, sections] = Sorting::sortedAlbumsWithSections(living->albums());
            // grouped() pairs titles and sections by position, so differing counts would put
            // titles over the wrong albums. In that case the grid is shown flat.
            const QStringList titles = IndexedCollation::current()->sectionTitles();
            content = groups && titles.size() == qsizetype(sections.size()) ? AlbumGridModel::grouped(titles, sections)
                                                                             : Content{AlbumGridModel::deduplicated(sorted), {}};
        }
        VeskKitCore::onMainQueue([self, number, content = std::move(content)]() mutable {
            if (!self)
                return;
            if (content)
                self->install(std::move(content->first), std::move(content->second));
            // Reached with or without content, so that every started load is also finished. It
            // follows install(), so a reload() asked for in there comes while this load is not yet
            // finished.
            if (self->loads_.finish(number))
                self->reload();
        });
    });
}

// Say 25 albums arrive flat with grouping off and the threshold never passed: grouping is turned
// on, the mark is set, and the albums are read again with titles. The mark is set before that
// reload(), so the next install() does not enter the branch again.
void AlbumGridPane::install(AlbumList albums, std::vector<AlbumGridModel::Header> headers)
{
    model_->setAlbums(std::move(albums), std::move(headers));
    // A library that first grows to twenty albums is grouped once; the user's later choice stays.
    if (!provider_ && model_->albums().size() >= 20 && !Defaults::boolFor(DefaultsKey::passedAlbumGroupingThreshold())) {
        Defaults::setInteger(0, DefaultsKey::albumGroupingInLibrary());
        Defaults::setBool(true, DefaultsKey::passedAlbumGroupingThreshold());
        if (wantsGroups() != model_->isGrouped())
            reload();
    }
    // Comes last because it reads the row count and grouping of the model just filled.
    applyTileSize();
}

// A title row has no album, so a click or Return on it does nothing.
void AlbumGridPane::openAlbum(int row)
{
    if (const AlbumPtr album = model_->albumAt(row); album && services_.routes.openAlbum)
        services_.routes.openAlbum(album);
}

// An album without songs is not passed on, so the player keeps what it has.
void AlbumGridPane::playAlbum(int row)
{
    if (const AlbumPtr album = model_->albumAt(row); album && services_.play) {
        const SongList songs = album->songs();
        if (!songs.empty())
            services_.play(songs, 0);
    }
}

// Takes a point in screen coordinates. Title rows get no menu, and make() may give none for the
// songs.
void AlbumGridPane::showMenuFor(int row, const QPoint& globalPoint)
{
    const AlbumPtr album = model_->albumAt(row);
    if (!album)
        return;
    if (QMenu* menu = SongMenu::make(this, album->songs(), services_)) {
        // popup() returns at once, so the menu has to delete itself when it closes; otherwise each
        // one would stay a child of the pane until the pane goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPoint);
    }
}

} // namespace Tolva
