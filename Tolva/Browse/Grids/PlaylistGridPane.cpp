/*
 * Shows playlists as a grid of tiles that is filled asynchronously. reload() reads the library on
 * a background queue and posts a Content back to the main queue, where install() swaps it in if no
 * later reload has begun. The group sizes in groups_ and the flat rows of the model describe the
 * same tiles, and pathOf() and rowOf() translate between them for the keyboard methods. Those
 * methods take the grid's selection as the focus and keep no focus state of their own. Opening,
 * playing and the menu start from a row and go out through the callbacks in services_.
 */
#include "Tolva/Browse/Grids/PlaylistGridPane.h"
#include "Tolva/Browse/ClickOpens.h"

#include "Tolva/Browse/Grids/GridRowKeys.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Browse/Lists/TypeAhead.h"
#include "Tolva/Browse/Lists/TypeAheadListView.h"
#include "Tolva/Browse/ReloadOnChange.h"
#include "Tolva/Common/EntityTilesModel.h"
#include "Tolva/Common/LibraryEmptyStateView.h"
#include "Tolva/Common/LibraryMenus.h"
#include "Tolva/Common/SystemMenuActions.h"
#include "Tolva/Common/WindowRequests.h"

#include "TolvaUI/Cells/ArtworkProvider.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Grid/GridTileDelegate.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "TolvaCore/Library/Library.h"

#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/SongCollection.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace Tolva {

// What one read of the library gives the grid.
struct PlaylistGridPane::Content {
    // Stays true when the library is already gone by the time the read runs, so the pane then
    // shows its empty state.
    bool libraryIsEmpty = true;
    std::vector<EntityTile> tiles;
    // Tiles per shown group, in the order of tiles; the sizes add up to the number of tiles, which
    // pathOf() and rowOf() rely on.
    std::vector<int> groups;
};

PlaylistGridPane::PlaylistGridPane(WindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), model_(new EntityTilesModel(services_.artwork, this))
{
    // reload() and playPlaylist() call this without checking it, so it has to be set before the
    // first reload at the end of this constructor.
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    setObjectName(QStringLiteral("playlistGrid"));
    title_ = new QLabel(VeskKitCore::localizedString(QStringLiteral("Playlists"), QStringLiteral("Library")), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TypeStyles::semibold24().font());

    stack_ = new QStackedWidget(this);
    grid_ = new TypeAheadListView(stack_);
    grid_->setObjectName(QStringLiteral("playlistGridTiles"));
    grid_->setUpAsTileGrid();
    grid_->setModel(model_);
    grid_->sortText = [this](int row) { return model_->index(row).data().toString(); };
    delegate_ = new AlbumGridCellDelegate(grid_);
    grid_->setItemDelegate(delegate_);
    grid_->fitTiles(delegate_, 180.0);
    new GridRowKeys(grid_, this, [this](int row) { return pathOf(row); });

    QPointer<PlaylistGridPane> self(this);
    empty_ = new LibraryEmptyStateView([self] {
        if (self && self->services_.perform)
            self->services_.perform(MenuCommand::importMusic);
    }, stack_);
    stack_->addWidget(grid_);
    stack_->addWidget(empty_);
    // The window gives the keyboard to the pane: the tiles take it.
    setFocusProxy(grid_);

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("playlistGridCount"));
    count_->setTextFormat(Qt::PlainText);
    count_->setAlignment(Qt::AlignCenter);
    count_->setFont(TypeStyles::regular13().font());

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 0, 12, 0);
    bar->addWidget(title_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 6);
    layout->setSpacing(6);
    layout->addLayout(bar);
    layout->addWidget(stack_, 1);
    layout->addWidget(count_);

    // One click or Return opens a tile, as in the album grid.
    opensOnClickAndReturn(grid_, [this](int row) { openPlaylist(row); });
    connect(delegate_, &GridTileDelegate::actionButtonTapped, this, [this](const QModelIndex& index) { playPlaylist(index.row()); });
    // A right click, or the menu key on the current tile.
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        QModelIndex index = grid_->indexAt(point);
        QPoint at = point;
        // A point over no tile falls back to the current tile, and the menu then opens at that
        // tile's centre instead of at the point.
        if (!index.isValid() && grid_->currentIndex().isValid()) {
            index = grid_->currentIndex();
            at = grid_->visualRect(index).center();
        }
        // popup() returns at once, so the menu has to delete itself on closing. A row that holds
        // no playlist gives no menu.
        if (QMenu* menu = index.isValid() ? makeContextMenu(index.row(), grid_) : nullptr) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(grid_->viewport()->mapToGlobal(at));
        }
    });

    reloadOnChange(this, services_.library, LibraryChanges::songsAndPlaylists);
    // The empty view stands in, without a count, until the first read reaches install().
    stack_->setCurrentWidget(empty_);
    count_->hide();
    reload();
}

PlaylistGridPane::~PlaylistGridPane() = default;

// Each call takes a new token, and a result is installed only if its token is still the newest.
// With two calls in a row, tokens 1 and 2, a late result of the first finds loadToken_ at 2 and is
// dropped, so an older read can't overwrite a newer one.
void PlaylistGridPane::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::uint64_t token = ++loadToken_;
    QPointer<PlaylistGridPane> self(this);
    // The library is captured weakly and locked only while reading, so a waiting read doesn't keep
    // it alive. The pane's pointer is carried along here but looked at only back on the main
    // queue, where the pane lives.
    services_.inBackground([self, token, library = services_.library] {
        Content content;
        if (const auto living = library.lock()) {
            content.libraryIsEmpty = living->isEmpty();
            // The playlists list's own read: its groups, each playlist's songs counted here, not while painting.
            const PlaylistsTableDataProvider provider(LibrarySection::playlists);
            ProviderContent read = provider.load(living->browsing());
            for (const auto& group : read.sections) {
                // Empty groups are left out, so a path's section counts shown groups, not the
                // provider's: sizes 2, 0 and 3 are kept as 2 and 3, and the last group is section
                // 1.
                if (group.empty())
                    continue;
                content.groups.push_back(int(group.size()));
                for (const MediaEntityPtr& playlist : group) {
                    // The texts are keyed by the entity's address, so they have to be looked up
                    // with the very objects of this read; a playlist without an entry gets an
                    // empty subtitle.
                    const auto texts = read.texts.find(playlist.get());
                    // The songs were read for the count: a playlist without any shows no play button.
                    const auto* collection = dynamic_cast<const SongCollection*>(playlist.get());
                    content.tiles.push_back({playlist, playlist->name().value_or(QString()),
                                             texts != read.texts.end() ? texts->second.subtitle : QString(), {},
                                             collection && !collection->songs().empty()});
                }
            }
        }
        // The lambda is mutable so that the content can be moved on into install() rather than
        // copied.
        VeskKitCore::onMainQueue([self, token, content = std::move(content)]() mutable {
            if (self && token == self->loadToken_)
                self->install(std::move(content));
        });
    });
}

void PlaylistGridPane::install(Content content)
{
    // The focused playlist stays focused when it is still there.
    const MediaEntityPtr kept = grid_->currentIndex().isValid() ? model_->entityAt(grid_->currentIndex().row()) : nullptr;
    // The sizes go in before the tiles, so whatever the model's change sets off already finds the
    // new groups.
    groups_ = std::move(content.groups);
    // Counted before the tiles are moved into the model, which leaves this vector without them.
    const long long count = static_cast<long long>(content.tiles.size());
    model_->setTiles(std::move(content.tiles));
    // Matched with isEqual() rather than by address, so another object for the same playlist still
    // counts. If the playlist is gone, no tile is made current here.
    if (kept)
        for (int row = 0; row < model_->rowCount(); ++row)
            if (model_->entityAt(row)->isEqual(kept.get())) {
                grid_->setCurrentIndex(model_->index(row));
                break;
            }
    count_->setText(DisplayUtilities::playlistsString(count));
    count_->setVisible(!content.libraryIsEmpty);
    // The library's emptiness decides, not the number of tiles: songs without playlists leave a
    // bare grid with a count of 0 under it.
    stack_->setCurrentWidget(content.libraryIsEmpty ? static_cast<QWidget*>(empty_) : grid_);
}

bool PlaylistGridPane::showsEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

void PlaylistGridPane::openPlaylist(int row)
{
    // A row without an entity, or with one that is no Playlist, gives null here and the call does
    // nothing.
    const auto playlist = std::dynamic_pointer_cast<Playlist>(model_->entityAt(row));
    if (playlist && services_.routes.openPlaylist)
        services_.routes.openPlaylist(WindowRequests::playlistKey(*playlist));
}

void PlaylistGridPane::playPlaylist(int row)
{
    const auto playlist = std::dynamic_pointer_cast<Playlist>(model_->entityAt(row));
    if (!playlist)
        return;
    // A smart playlist's songs cost a query.
    QPointer<PlaylistGridPane> self(this);
    // The captured shared pointer keeps the playlist alive during the read, even if a reload
    // replaces the tiles meanwhile. Back on the main queue the pane may be gone, and an empty
    // playlist starts nothing.
    services_.inBackground([self, playlist] {
        SongList songs = playlist->songs();
        VeskKitCore::onMainQueue([self, songs = std::move(songs)] {
            if (self && self->services_.play && !songs.empty())
                self->services_.play(songs, 0);
        });
    });
}

QMenu* PlaylistGridPane::makeContextMenu(int row, QWidget* parent)
{
    const auto playlist = std::dynamic_pointer_cast<Playlist>(model_->entityAt(row));
    if (!playlist)
        return nullptr;
    // A right click makes its tile current, so the keyboard goes on from the tile the menu acts
    // on.
    grid_->setCurrentIndex(model_->index(row));
    // The songs were read with the tiles and stay with the playlist.
    MenuRequest request;
    request.entity = playlist;
    const LibraryMenus menus(std::make_shared<SystemMenuActions>(services_));
    return LibraryMenus::shown(menus.songMenu(request), parent);
}

std::optional<FocusPath> PlaylistGridPane::pathOf(int row) const
{
    if (row < 0 || row >= model_->rowCount())
        return std::nullopt;
    // Takes off each group's size until the row falls inside one. With sizes 2 and 3, row 3 is
    // past the first group, becomes 1, and gives {1, 1}.
    for (int group = 0; group < int(groups_.size()); ++group) {
        if (row < groups_[std::size_t(group)])
            return FocusPath{group, row};
        row -= groups_[std::size_t(group)];
    }
    return std::nullopt;
}

std::optional<int> PlaylistGridPane::rowOf(const FocusPath& path) const
{
    if (path.section < 0 || path.section >= int(groups_.size()) || path.row < 0 || path.row >= groups_[std::size_t(path.section)])
        return std::nullopt;
    // The reverse of pathOf(): the sizes of the groups before, plus the place in the group. With
    // sizes 2 and 3, {1, 1} gives 2 + 1 = 3.
    return std::accumulate(groups_.begin(), groups_.begin() + path.section, 0) + path.row;
}

std::optional<int> PlaylistGridPane::firstSelectedRow() const
{
    std::optional<int> first;
    // selectedIndexes() promises no order, so the lowest row is searched for rather than taken
    // from the front.
    for (const QModelIndex& index : grid_->selectionModel()->selectedIndexes())
        if (!first || index.row() < *first)
            first = index.row();
    return first;
}

bool PlaylistGridPane::activateFocusedItem()
{
    const std::optional<int> row = firstSelectedRow();
    if (!row || !pathOf(*row))
        return false;
    openPlaylist(*row);
    return true;
}

std::optional<FocusPath> PlaylistGridPane::focusedIndexPath() const
{
    const std::optional<int> row = firstSelectedRow();
    return row ? pathOf(*row) : std::nullopt;
}

void PlaylistGridPane::requestFocusAt(const FocusPath& path, bool)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::optional<int> row = rowOf(path);
    if (!row)
        return;
    const QModelIndex index = model_->index(*row);
    // Sets the current tile and the selection together: focusedIndexPath() reads the selection,
    // while install() and the menu read the current tile.
    grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    grid_->scrollTo(index);
    grid_->setFocus(Qt::OtherFocusReason);
}

void PlaylistGridPane::setFocusColumnActive(bool active)
{
    // The delegate has to know the state before the repaint below, which redraws the tiles with
    // it.
    delegate_->setFocusColumnActive(active);
    if (active && !grid_->hasFocus())
        grid_->setFocus(Qt::OtherFocusReason);
    grid_->viewport()->update();
}

std::vector<MediaEntityPtr> PlaylistGridPane::focusedEntities() const
{
    std::vector<MediaEntityPtr> entities;
    QModelIndexList rows = grid_->selectionModel()->selectedIndexes();
    // Sorted into grid order, as the selection comes in no set order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows)
        if (MediaEntityPtr entity = model_->entityAt(index.row()))
            entities.push_back(std::move(entity));
    return entities;
}

std::optional<FocusPath> PlaylistGridPane::firstFocusableIndexPath() const
{
    // None when the grid is empty, through the range check in pathOf().
    return pathOf(0);
}

std::optional<FocusPath> PlaylistGridPane::indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const
{
    // The search begins after the given tile, or at row 0 when there is no such tile or its path
    // no longer exists. A result outside the grid becomes none through pathOf().
    const std::optional<int> from = after ? rowOf(*after) : std::nullopt;
    const int found = TypeAhead::matchName(model_->rowCount(), [this](int row) { return model_->index(row).data().toString(); }, text,
                                           from ? *from + 1 : 0);
    return pathOf(found);
}

std::optional<FocusPath> PlaylistGridPane::indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const
{
    // Without a starting tile, or with an outdated path, the step lands on the first tile.
    const std::optional<int> row = from ? rowOf(*from) : std::nullopt;
    if (!row)
        return firstFocusableIndexPath();
    // One tile at a time, whatever the step; past either end there is none.
    return pathOf(*row + (by < 0 ? -1 : 1));
}

} // namespace Tolva
