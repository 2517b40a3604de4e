/*
 * Shows one library section as a list and turns input on its rows into opening, playing, dragging
 * and dropping. load() runs the provider's read on a worker, narrows the result if a narrowing is
 * set and returns it to the GUI thread, where install() puts it in the model and refreshes what
 * depends on it. LibraryListView handles keys, drags and drops but leaves their meaning to
 * functions the pane sets on it. The pane turns model rows into (group, row) paths to ask the
 * provider what a row is. loads_ numbers the reads, so a result overtaken by a newer read is
 * dropped.
 */
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Common/SongIdentifiersDrag.h"

#include "Tolva/Browse/ClickOpens.h"
#include "Tolva/Browse/DragPreview.h"
#include "Tolva/Browse/Grids/GridRowKeys.h"
#include "Tolva/Browse/Lists/BrowseRowDelegate.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Browse/ReloadOnChange.h"
#include "Tolva/Browse/SongMenu.h"
#include "Tolva/Common/LibraryEmptyStateView.h"

#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/ImageRowDelegate.h"
#include "TolvaUI/Cells/PlaylistCellDelegate.h"
#include "TolvaUI/Controls/IndexScrubberView.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Presentation/LibraryBrowsing.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongCollection.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <set>

namespace Tolva {

namespace {

// Sections other than songs, albums and artists get the playlist cell. The delegate is made
// without a parent and goes straight to BrowseRowDelegate's constructor.
LibraryRowDelegate* rowDelegateFor(LibrarySection section)
{
    switch (section) {
    case LibrarySection::songs: return new MediaCellDelegate;
    case LibrarySection::albums:
    case LibrarySection::artists: {
        auto* rows = new ImageRowDelegate;
        rows->setPlaceholderImage(section == LibrarySection::albums ? QStringLiteral("placeholder-artwork") : QStringLiteral("placeholder-artist"));
        return rows;
    }
    default: return new PlaylistCellDelegate;
    }
}

// The key the window knows a playlist by.
QString playlistKey(const Playlist& playlist)
{
    // The prefix keeps the two kinds apart even when their texts match: a user playlist with uuid
    // "abc" gives "user:abc", any other playlist named "abc" gives "smart:abc". The second kind is
    // known by its name alone, so a new name means a new key.
    if (const auto* user = dynamic_cast<const UserPlaylist*>(&playlist))
        return QStringLiteral("user:") + user->uuid();
    return QStringLiteral("smart:") + playlist.name().value_or(QString());
}

} // namespace

LibraryListView::LibraryListView(QWidget* parent) : TypeAheadListView(parent)
{
    // The list starts as a drag source only; setDrops() widens the mode once there is a rule for
    // drops.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, Qt sends mouse moves only while a button is held, and a hovered row could
    // not be followed.
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the list's width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void LibraryListView::keyPressEvent(QKeyEvent* event)
{
    // Enter on the keypad carries KeypadModifier, so that one is masked out; with Ctrl, Shift or
    // Alt the key goes on to the base class. A plain Return is consumed even when no row is
    // current.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (activate && currentIndex().isValid())
            activate(currentIndex().row());
        return;
    }
    const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (vertical && event->modifiers() == Qt::AltModifier && moveRow && currentIndex().isValid()) {
        // The answer is not used: the key is consumed whether or not the row moved, so Alt+Up on a
        // row that cannot move leaves the current row where it is.
        moveRow(currentIndex().row(), event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    QListView::keyPressEvent(event);
}

// Replaces Qt's own drag so that markDrag can add to the data and the pointer carries a card. The
// model makes the data, markDrag extends it, and the drag then takes it over.
void LibraryListView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty() || !model())
        return;
    QMimeData* data = model()->mimeData(indexes);
    if (!data)
        return;
    if (markDrag)
        markDrag(indexes, *data);
    auto* drag = new QDrag(this);
    // The drag owns the data from here on.
    drag->setMimeData(data);
    // The card names the first row dragged and counts the rest.
    const QModelIndex first = *std::min_element(indexes.begin(), indexes.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // selectedIndexes() promises no row order, hence the search for the smallest row: with rows 7,
    // 3 and 5 selected, the card gets row 3's title and subtitle and the count 3.
    drag->setPixmap(DragPreview::make(first.data().toString(), first.data(CellRoles::subtitle).toString(), static_cast<int>(indexes.size()),
                                      devicePixelRatioF()));
    drag->setHotSpot(QPoint(24, DragPreview::height / 2));
    // Copy is the default action and no row is removed afterwards, whatever the target did with
    // the data.
    drag->exec(supportedActions, Qt::CopyAction);
}

// An empty rule turns drops off again and leaves the list a drag source. The viewport is the
// widget under the pointer, so it has to accept drops as well as the list.
void LibraryListView::setDrops(DropRule takes, Drop dropped)
{
    takesDrop_ = std::move(takes);
    dropped_ = std::move(dropped);
    setAcceptDrops(bool(takesDrop_));
    viewport()->setAcceptDrops(bool(takesDrop_));
    setDragDropMode(takesDrop_ ? QAbstractItemView::DragDrop : QAbstractItemView::DragOnly);
}

// Moves arrive many times over one row, so only a change repaints. The whole viewport is updated,
// which clears the old outline and draws the new one together.
void LibraryListView::setDropRow(int row)
{
    if (row == dropRow_)
        return;
    dropRow_ = row;
    viewport()->update();
}

void LibraryListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!takesDrop_) {
        event->ignore();
        return;
    }
    // Taken on entry so that the moves over the rows arrive; each row decides for itself.
    event->acceptProposedAction();
}

void LibraryListView::dragMoveEvent(QDragMoveEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The tests run left to right, so the rule is only asked about a real row. Over the blank
    // space below the last row indexAt() is invalid, and the drop is refused.
    if (!takesDrop_ || !index.isValid() || !takesDrop_(index.row(), event->mimeData())) {
        setDropRow(-1);
        event->ignore();
        return;
    }
    setDropRow(index.row());
    // The action is set to copy before accepting, since the source may have proposed a move.
    event->setDropAction(Qt::CopyAction);
    // The rectangle tells Qt that this answer holds for the whole row, so it need not ask again
    // until the pointer leaves it.
    event->accept(visualRect(index));
}

void LibraryListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropRow(-1);
    event->accept();
}

void LibraryListView::dropEvent(QDropEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The outline goes before the drop is judged, so a refused drop clears it too; no leave event
    // follows a drop.
    setDropRow(-1);
    // The rule is asked again, because the rows may have changed since the last move event.
    if (!takesDrop_ || !index.isValid() || !takesDrop_(index.row(), event->mimeData())) {
        event->ignore();
        return;
    }
    // The event is answered before dropped_ runs. The mime data belongs to the drag, so dropped_
    // must take what it needs during the call.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (dropped_)
        dropped_(index.row(), event->mimeData());
}

void LibraryListView::paintEvent(QPaintEvent* event)
{
    // The rows are painted first so that the outline lies on top of them.
    TypeAheadListView::paintEvent(event);
    if (dropRow_ < 0 || !model())
        return;
    // The row a drop would land on, outlined in the tint.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::tintColor(), 2.0));
    // The inset keeps the 2-pixel pen inside the row: for a row of 200 by 40 the line runs from
    // (2, 1) to (198, 39) and, reaching 1 pixel to each side, paints from (1, 0) to (199, 40).
    painter.drawRoundedRect(QRectF(visualRect(model()->index(dropRow_, 0))).adjusted(2, 1, -2, -1), 6, 6);
}

// The initialisers rely on the order in which the members are declared: provider_ and services_
// are filled before model_ reads them, and stack_ exists before list_ becomes its child. The
// parameters are moved from, so the body uses the members.
LibraryListPane::LibraryListPane(std::shared_ptr<LibraryTableDataProvider> provider, WindowServices services, QWidget* parent)
    : QWidget(parent), provider_(std::move(provider)), services_(std::move(services)),
      model_(new LibraryListModel(provider_, services_.artwork, this)), title_(new QLabel(this)), stack_(new QStackedWidget(this)),
      list_(new LibraryListView(stack_)), count_(new QLabel(this)), scrubber_(new IndexScrubberView(this))
{
    // load() and activateRow() call inBackground without testing it, so it must be filled before
    // the first reload() below.
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    setObjectName(QStringLiteral("libraryList.") + rawValue(provider_->section()));
    QPointer<LibraryListPane> self(this);
    empty_ = new LibraryEmptyStateView([self] {
        if (self && self->services_.perform)
            self->services_.perform(MenuCommand::importMusic);
    }, stack_);
    title_->setText(provider_->title());
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TypeStyles::semibold24().font());
    count_->setTextFormat(Qt::PlainText);
    count_->setAlignment(Qt::AlignCenter);
    count_->setFont(TypeStyles::regular13().font());
    list_->setModel(model_);
    // Type-ahead reads the rows' sort texts (a name without its article), title rows none.
    list_->sortText = [this](int row) {
        const auto path = model_->pathOf(row);
        return path ? provider_->collationString(*path).value_or(QString()) : QString();
    };
    list_->setItemDelegate(new BrowseRowDelegate(rowDelegateFor(provider_->section()), list_));
    // Flat lists have one row height, so 100,000 rows are laid out without asking each.
    list_->setUniformItemSizes(!provider_->isIndexed());
    // With this policy a right click arrives as customContextMenuRequested, which is connected
    // below.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A list's lines hold one row each: Left and Right go to the neighbouring column.
    new GridRowKeys(list_, this, [this](int row) { return focusPathOf(row); });
    list_->activate = [self](int row) {
        if (self)
            self->activateRow(row);
    };
    if (provider_->section() == LibrarySection::playlists && !provider_->isRemote()) {
        // The closures below read dropActions_ when they are called, so actions given later
        // through setDropActions() take effect without setting the drops again.
        dropActions_ = PlaylistDrop::Actions::program(services_.playlists, services_.libraryActions);
        // A user playlist dragged within the list moves among the user playlists; songs dropped act.
        list_->setDrops(
            [this](int row, const QMimeData* data) {
                // A drag marked as a user playlist is judged as a move alone: where no move fits,
                // the row refuses it, even if the data also carries songs.
                const QString moving = PlaylistDrop::draggedUserPlaylist(data);
                if (!moving.isEmpty())
                    return PlaylistDrop::moveFor(*model_, moving, row).has_value();
                return !SongIdentifiersDrag::identifiers(data).isEmpty() && PlaylistDrop::actionFor(*model_, row) != PlaylistDrop::Action::none;
            },
            [this](int row, const QMimeData* data) {
                const QString moving = PlaylistDrop::draggedUserPlaylist(data);
                if (!moving.isEmpty()) {
                    // The move is worked out afresh from the row dropped on; nothing is kept from
                    // the moves before it.
                    moveUserPlaylist(PlaylistDrop::moveFor(*model_, moving, row));
                    return;
                }
                PlaylistDrop::perform(PlaylistDrop::actionFor(*model_, row), std::dynamic_pointer_cast<Playlist>(model_->entityAt(row)),
                                      SongIdentifiersDrag::identifiers(data), services_.library, services_.inBackground, dropActions_);
            });
        // Runs inside startDrag(), on the data the model has just made, so the mark travels beside
        // what the model put there.
        list_->markDrag = [this](const QModelIndexList& rows, QMimeData& data) { PlaylistDrop::markUserPlaylist(*model_, rows, data); };
        list_->moveRow = [this](int row, int step) { return moveUserPlaylist(PlaylistDrop::stepFor(*model_, row, step)); };
    }
    stack_->addWidget(list_);
    stack_->addWidget(empty_);
    // The window gives the keyboard to the pane: the list takes it.
    setFocusProxy(list_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 6);
    layout->setSpacing(6);
    titleLine_ = new QHBoxLayout;
    titleLine_->setContentsMargins(20, 0, 20, 0);
    titleLine_->setSpacing(12);
    // The stretch of 1 gives the title the spare width, which pushes a control added later to the
    // end of the line.
    titleLine_->addWidget(title_, 1);
    layout->addLayout(titleLine_);
    layout->addWidget(stack_, 1);
    layout->addWidget(count_);

    // One click opens a collection's page; a song plays on a double click (and both on Return).
    opensOnClick(list_, [self](int row) {
        if (self && !self->isSongRow(row))
            self->activateRow(row);
    });
    // Collections are left out here because the first click has already opened them.
    connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (isSongRow(index.row()))
            activateRow(index.row());
    });
    // The selection model exists only since setModel() above. Giving the list another model would
    // replace it and lose this connection.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LibraryListPane::reportSelection);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        if (QMenu* menu = makeContextMenu(point)) {
            // popup() returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(list_->viewport()->mapToGlobal(point));
        }
    });

    reloadOnChange(this, services_.library, LibraryChanges::songsAndPlaylists);
    scrubber_->setObjectName(QStringLiteral("libraryIndex"));
    // Entries count the groups that have rows, in the order updateIndexScrubber() listed their
    // titles: entry 2 scrolls to the start of the third such group. An entry outside the present
    // groups does nothing.
    scrubber_->indexChangeAction = [self](int entry) {
        if (!self)
            return;
        const auto starts = self->model_->groupStarts();
        if (entry >= 0 && static_cast<std::size_t>(entry) < starts.size())
            self->list_->scrollTo(self->model_->index(starts[static_cast<std::size_t>(entry)].second), QAbstractItemView::PositionAtTop);
    };
    scrubber_->hide();
    // No content is installed yet, so this shows the list; reload() then starts the first read.
    updateEmptyState();
    reload();
}

// Lays out the content already held, without a new read. The provider gets the traits first,
// because regroup() and isIndexed() go by its grouping.
void LibraryListPane::setListTraits(const ListTraits& traits)
{
    traits_ = traits;
    provider_->setTraits(traits);
    model_->regroup();
    list_->setUniformItemSizes(!provider_->isIndexed());
    updateIndexScrubber();
}

// Needs updateEmptyState() to have run, since showsEmptyState() looks at the page now on show. The
// titles come from groupStarts(), the same list the scrubber's action looks its entries up in.
void LibraryListPane::updateIndexScrubber()
{
    const bool shows = provider_->isIndexed() && !LibraryTableDataProvider::hidesIndexScrubber(traits_, provider_->itemCount()) &&
                       !showsEmptyState();
    if (shows) {
        QStringList titles;
        for (const auto& start : model_->groupStarts())
            titles << start.first;
        scrubber_->setIndices(titles);
        scrubber_->setCompactWidth(!traits_.regularWidth);
    }
    // Visibility comes before placing, because placeIndexScrubber() does nothing for a hidden
    // scrubber.
    scrubber_->setVisible(shows);
    placeIndexScrubber();
}

void LibraryListPane::placeIndexScrubber()
{
    if (!scrubber_->isVisible())
        return;
    const QRect area = stack_->geometry();
    const int width = scrubber_->sizeHint().width();
    // The scrubber is in no layout and floats over the stack; both are children of the pane and
    // share its coordinates. QRect::right() is the last column inside: a stack at x 0 and 300 wide
    // gives 299, so a scrubber 20 wide starts at 279 and ends at 298.
    scrubber_->setGeometry(area.right() - width, area.top(), width, area.height());
    scrubber_->raise();
}

void LibraryListPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeIndexScrubber();
}

LibraryListPane::~LibraryListPane() = default;

QListView* LibraryListPane::list() const
{
    return list_;
}

// When loads_ says no, nothing starts here; the end of a read in load() calls reload() again if
// finish() asks for it.
void LibraryListPane::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (loads_.mayStartForChange())
        load();
}

// Starts a read at once, even while another runs. The closure holds its own copies of the provider
// pointer and the narrowing, so a later setNarrowing() does not touch a read under way.
void LibraryListPane::load()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::uint64_t number = loads_.start();
    QPointer<LibraryListPane> self(this);
    // The provider's load reads only what was fixed when it was made.
    services_.inBackground([self, number, provider = provider_, library = services_.library, narrowing = narrowing_] {
        std::optional<ProviderContent> content;
        // The lock keeps the library alive for the length of the read. If it has gone, content
        // stays empty, which differs from content without rows: nothing is installed.
        if (const auto living = library.lock()) {
            content = provider->load(living->browsing());
            if (narrowing)
                content = narrowing(*living, std::move(*content));
        }
        // The pane is looked at only back on the GUI thread, where it lives and may have been
        // destroyed meanwhile. The closure is mutable so that the content can be moved out of it.
        VeskKitCore::onMainQueue([self, number, content = std::move(content)]() mutable {
            if (!self)
                return;
            // If read 2 starts while read 1 runs, only read 2's content is installed, whichever
            // comes back first.
            if (content && self->loads_.isLatest(number))
                self->install(std::move(*content));
            // Each read that finds the pane alive is finished here, also one that was overtaken or
            // found no library, so that loads_ stays in step.
            if (self->loads_.finish(number))
                self->reload();
        });
    });
}

void LibraryListPane::setNarrowing(Narrowing narrowing)
{
    TOLVA_ASSERT_MAIN_THREAD();
    narrowing_ = std::move(narrowing);
    // Calls load(), not reload(): a read under way still carries the old narrowing, and the new
    // number makes its result stale.
    load();
}

void LibraryListPane::setTitleAccessory(QWidget* accessory)
{
    titleLine_->addWidget(accessory);
}

// Saves the selection as identifiers, swaps the content, then finds the rows again. The steps that
// follow build on each other, so their order matters.
void LibraryListPane::install(ProviderContent content)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Read before setContent(), after which the old row numbers may name other rows.
    QStringList selected;
    for (int row : selectedRows())
        selected << model_->identifierAt(row);
    const QString current = list_->currentIndex().isValid() ? model_->identifierAt(list_->currentIndex().row()) : QString();
    const bool wasReset = model_->setContent(std::move(content));
    list_->setUniformItemSizes(!provider_->isIndexed());
    if (wasReset && !selected.isEmpty()) {
        // The selection follows its rows' identifiers to where they are now.
        const QSignalBlocker blocker(list_->selectionModel());
        // With rows a, b, c and b selected, new content x, a, b moves the selection from row 1 to
        // row 2. An identifier that is gone is dropped, and one that occurs twice selects its
        // first row. The blocker holds back the signals, so reportSelection() runs once, at the
        // end.
        QItemSelection selection;
        for (const QString& identifier : selected)
            if (const int row = model_->rowOfIdentifier(identifier); row >= 0)
                selection.select(model_->index(row), model_->index(row));
        list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        if (const int row = current.isEmpty() ? -1 : model_->rowOfIdentifier(current); row >= 0)
            list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
    }
    title_->setText(provider_->title());
    count_->setText(provider_->countText());
    // Set before updateEmptyState(), which shows no empty state until then; updateIndexScrubber()
    // in turn reads the page that call chose.
    installed_ = true;
    updateEmptyState();
    updateIndexScrubber();
    // Reported even when the same rows stay selected, because the songs behind them may have
    // changed.
    reportSelection();
    // Emitted last, so that listeners find the model, selection and labels already up to date.
    Q_EMIT contentInstalled();
}

// The playlists section keeps its list on show whatever its count. The count label is hidden
// together with the list.
void LibraryListPane::updateEmptyState()
{
    // Until its first content comes the pane cannot know the library is empty: no invitation to add music.
    const bool empty = installed_ && showsEmptyStateWhenEmpty_ && provider_->itemCount() == 0 && provider_->section() != LibrarySection::playlists;
    stack_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : list_);
    count_->setVisible(!empty);
}

void LibraryListPane::setShowsEmptyState(bool shows)
{
    showsEmptyStateWhenEmpty_ = shows;
    updateEmptyState();
}

bool LibraryListPane::showsEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

std::vector<int> LibraryListPane::selectedRows() const
{
    // The set puts the rows in ascending order and drops repeats: indexes selected as 7, 3, 5 come
    // out as 3, 5, 7.
    std::set<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return {rows.begin(), rows.end()};
}

SongList LibraryListPane::selectedSongs() const
{
    return model_->songsOfRows(selectedRows());
}

// An emptied selection is reported too, as an empty list of songs, so the receiver can drop the
// old one.
void LibraryListPane::reportSelection()
{
    // Only song rows make a selection for the menu bar; a collection's songs are read when asked for.
    if (services_.selectSongs && provider_->section() == LibrarySection::songs)
        services_.selectSongs(selectedSongs());
}

// True means that the move was handed on, not that it was stored. The rows are not touched here.
bool LibraryListPane::moveUserPlaylist(const std::optional<PlaylistDrop::Move>& move)
{
    if (!move || !dropActions_.moveUserPlaylist)
        return false;
    dropActions_.moveUserPlaylist(move->from, move->to);
    return true;
}

bool LibraryListPane::isLibrarySongs() const
{
    return !provider_->isRemote() && dynamic_cast<const SongsTableDataProvider*>(provider_.get()) != nullptr;
}

bool LibraryListPane::isSongRow(int row) const
{
    // Title rows and rows out of range have no path and so count as no song.
    const auto path = model_->pathOf(row);
    return path && std::dynamic_pointer_cast<Song>(provider_->entity(*path)) != nullptr;
}

// The first matching type decides, and SongCollection comes last, so an entity that is also an
// album, artist or playlist is opened, not played. A branch whose route is not set does nothing;
// it does not fall through to the next.
void LibraryListPane::activateRow(int row)
{
    const auto path = model_->pathOf(row);
    if (!path)
        return;
    // Asked before the entity is read, because this row stands for a command and not for a
    // playlist to open.
    if (const auto* creating = dynamic_cast<const PlaylistCreatingDataProvider*>(provider_.get()); creating && creating->isCreateRow(*path)) {
        if (services_.perform)
            services_.perform(MenuCommand::newPlaylist);
        return;
    }
    const MediaEntityPtr entity = provider_->entity(*path);
    if (auto album = std::dynamic_pointer_cast<Album>(entity)) {
        if (services_.routes.openAlbum)
            services_.routes.openAlbum(album);
    } else if (auto artist = std::dynamic_pointer_cast<Artist>(entity)) {
        if (services_.routes.openArtist)
            services_.routes.openArtist(artist);
    } else if (auto playlist = std::dynamic_pointer_cast<Playlist>(entity)) {
        // The playlists are rows of the sidebar; a genre, composer or year has a page of its own.
        if (provider_->section() == LibrarySection::playlists) {
            if (services_.routes.openPlaylist)
                services_.routes.openPlaylist(playlistKey(*playlist));
        } else if (services_.routes.openCollection) {
            services_.routes.openCollection(playlist);
        }
    } else if (auto song = std::dynamic_pointer_cast<Song>(entity); song && isLibrarySongs() && services_.shuffleLibraryFrom) {
        // A song of the library's Songs list starts a shuffle of the whole library that begins with it.
        services_.shuffleLibraryFrom(song);
    } else if (song) {
        // The list plays from this song; its songs are read off the GUI thread.
        const int start = provider_->isIndexed() ? 0 : path->row;
        QPointer<LibraryListPane> self(this);
        // The snapshot is taken here on the GUI thread, so the worker never reads the provider
        // while its content may change.
        services_.inBackground([self, content = provider_->snapshot(), song, start] {
            SongList songs = LibraryTableDataProvider::songsOf(content);
            VeskKitCore::onMainQueue([self, songs = std::move(songs), song, start] {
                if (!self || !self->services_.play)
                    return;
                // start is only a first guess. In a flat list row 12 should be song 12; in a
                // grouped one path->row counts within its group, so 0 is passed. If the song there
                // is another one, the list is searched for the song itself.
                std::size_t from = static_cast<std::size_t>(start);
                if (from >= songs.size() || !songs[from]->isEqual(song.get()))
                    from = static_cast<std::size_t>(std::find_if(songs.begin(), songs.end(), [&song](const SongPtr& s) { return s->isEqual(song.get()); }) - songs.begin());
                // A song that was not found leaves from equal to the size, and nothing is played.
                if (from < songs.size())
                    self->services_.play(songs, from);
            });
        });
    } else if (const auto* collection = dynamic_cast<const SongCollection*>(entity.get())) {
        if (services_.play)
            services_.play(collection->songs(), 0);
    }
}

// Gives null on blank space and on title rows, which the caller has to test for. A right click
// inside the selection keeps it, so the menu then acts on all the selected rows.
QMenu* LibraryListPane::makeContextMenu(const QPoint& viewportPoint)
{
    const QModelIndex index = list_->indexAt(viewportPoint);
    if (!index.isValid() || !model_->pathOf(index.row()))
        return nullptr;
    // A right click on a row outside the selection acts on that row alone.
    if (!list_->selectionModel()->isSelected(index))
        list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // Built after the selection was settled, since selectedSongs() reads the rows selected at this
    // moment.
    return SongMenu::make(this, selectedSongs(), services_, excludedCommands_);
}

} // namespace Tolva
