/*
 * Shows one playlist, either an editable or fixed one of this library or a nearby device's, and
 * turns clicks, keys, menus and drops into playback, edits or download requests. Data takes one
 * path: reload() reads the rows in the background, then apply() puts them in the model and
 * refreshes buttons, view modes, empty message and title on the main thread. Edits go to the
 * playlist and are followed by another reload() instead of touching the model's rows. The
 * selecting_ flag decides whether commands work on the picked rows or the whole playlist, and it
 * holds back reloads caused by library changes for the library's own playlists.
 */
#include "Tolva/Detail/Playlist/PlaylistPage.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/DetailLook.h"
#include "Tolva/Common/LibraryMenuActions.h"
#include "Tolva/Common/LibraryMenuButton.h"
#include "Tolva/Common/NearbyLibraryDevice.h"
#include "Tolva/Detail/Coalescer.h"
#include "Tolva/Detail/DetailSongList.h"
#include "Tolva/Detail/DetailSongsModel.h"
#include "Tolva/Detail/NearbyChecks.h"
#include "Tolva/Detail/Playlist/PlaylistPageContent.h"
#include "Tolva/Detail/Playlist/PlaylistViewModes.h"
#include "Tolva/Detail/SongDrag.h"

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/SystemLibraryPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/CollectionEntity.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/ImageRowDelegate.h"
#include "TolvaUI/Design/TypeStyles.h"

#include "VeskKit/Bar/Symbols.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace Tolva {

namespace {

QToolButton* barButton(QWidget* parent, const char* name, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// This library's own user playlists take edits; a nearby device's never do, whatever their kind.
bool isEditable(const Playlist& playlist, const DetailContext& context)
{
    return !context.nearby && PlaylistPageContent::isEditable(playlist);
}

// The playlist is recognised by its icon name, so giving it another icon would stop the page from
// following the player's current item.
bool isRecentlyPlayed(const Playlist& playlist)
{
    const auto* smart = dynamic_cast<const SmartPlaylist*>(&playlist);
    return smart && smart->description().systemImageName == QStringLiteral("clock.arrow.circlepath");
}

} // namespace

// The playlist must not be null. The select button's label and the view modes are made from
// playlist_, context_ and list_ in this initialiser list, so those members have to be declared
// before the ones that use them.
PlaylistPage::PlaylistPage(PlaylistPtr playlist, DetailContext context, QWidget* parent)
    : QWidget(parent), playlist_(std::move(playlist)), context_(std::move(context)), model_(new DetailSongsModel(this)),
      title_(new QLabel(this)), header_(new QLabel(this)), empty_(new QLabel(this)),
      selectButton_(barButton(this, "playlistSelect", detailText(isEditable(*playlist_, context_) ? "Edit" : "Select", "Localizable"))),
      playButton_(barButton(this, "playlistPlay", detailText("Play", "PlayerView"))),
      shuffleButton_(barButton(this, "playlistShuffle", detailText("Shuffle", "PlayerView"))), menuButton_(new LibraryMenuButton(this)),
      list_(new DetailSongList(model_, new ImageRowDelegate, this)), modes_(new PlaylistViewModes(list_, context_, this))
{
    setObjectName(QStringLiteral("playlistPage"));
    menuButton_->setObjectName(QStringLiteral("playlistMore"));
    for (QLabel* label : {title_, header_, empty_})
        label->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("playlistTitle"));
    title_->setFont(TypeStyles::semibold24().font());
    header_->setObjectName(QStringLiteral("playlistHeader"));
    empty_->setObjectName(QStringLiteral("playlistEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->hide();
    // The tooltip supplies the first label; later changes in updateSelectionState() replace the
    // text and leave the tooltip as it is.
    selectButton_->setText(selectButton_->toolTip());
    selectButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    model_->showArtwork(context_.artwork);
    model_->setDragSource(playlist_);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::CopyAction);
    // Lets eventFilter() see the list's key presses before the list handles them.
    list_->installEventFilter(this);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 8, 12, 0);
    bar->addWidget(title_, 1);
    bar->addWidget(playButton_);
    bar->addWidget(shuffleButton_);
    bar->addWidget(menuButton_);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(20, 0, 16, 4);
    headerRow->addWidget(header_, 1);
    headerRow->addWidget(selectButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addLayout(headerRow);
    layout->addWidget(empty_);
    layout->addWidget(modes_, 1);
    setFocusProxy(list_);

    // The menu builder and the drop handler are held by other objects, so they capture this
    // guarded pointer: once the page is gone the builder gives no menu and the handler refuses the
    // drop.
    QPointer<PlaylistPage> self(this);
    connect(playButton_, &QToolButton::clicked, this, [this] { play(false); });
    connect(shuffleButton_, &QToolButton::clicked, this, [this] { play(true); });
    connect(selectButton_, &QToolButton::clicked, this, [this] { setSelecting(!selecting_); });
    menuButton_->setMenuBuilder([self]() -> std::shared_ptr<VeskKitCore::Menu> { return self ? self->moreMenu() : nullptr; });
    // A device's playlist is read only: its rows download instead of playing, and nothing is dropped on it.
    if (context_.nearby) {
        model_->showRemoteSongs(context_.nearby->progress());
        playButton_->hide();
        shuffleButton_->hide();
        list_->setAcceptDrops(false);
        list_->setDragDropMode(QAbstractItemView::DragOnly);
    }
    // While rows are being picked, activating one must not start playback or a download. Otherwise
    // the playlist starts at the activated row, so the whole playlist is what plays on.
    connect(list_, &DetailSongList::rowActivated, this, [this](int row) {
        if (selecting_)
            return;
        if (context_.nearby)
            downloadRow(row);
        else
            context_.actions->playCollection(playlist_, false, row);
    });
    connect(list_, &DetailSongList::rowActionTapped, this, [this](int row) {
        if (context_.nearby)
            downloadRow(row);
        else if (const SongPtr song = model_->songAt(row))
            context_.actions->addToQueue({song});
    });
    connect(list_, &DetailSongList::rowMenuRequested, this, [this](int row, const QPoint& position) {
        const auto menu = rowMenu(row);
        QMenu* shown = VeskKitCore::uiMenu(*menu, this);
        // popup() returns at once, so the menu cannot be deleted here and has to delete itself
        // when it closes.
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(position);
    });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PlaylistPage::updateSelectionState);
    // The rows picked here are what the menu bar's song commands act on (Edit ▸ Delete and its Backspace
    // remove them from this playlist), not the song that happens to play.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (context_.window.selectSongs)
            context_.window.selectSongs(selectedSongs());
    });
    model_->setDropHandler([self](const QMimeData* data, Qt::DropAction, int row, bool perform) {
        return self && !self->context_.nearby && self->drop(data, row, perform);
    });

    // A selection in progress is not disturbed by changes made elsewhere.
    const auto reloadUnlessSelecting = [this] {
        // Nothing is lost by skipping: setSelecting(false) reloads when the picking ends.
        if (!selecting_)
            reload();
    };
    // Only this library's songs change for a device's playlist: its check marks, a burst at once.
    if (context_.nearby)
        checksReread_ = std::make_unique<Coalescer>(this, checksRereadDelay, [this] { reload(); });
    if (LibraryEvents* events = context_.events()) {
        // For a device's playlist the gathered re-read runs even while rows are being picked, and
        // apply() puts the picks back. For the library's own playlists the same signal goes
        // through the guard above.
        if (checksReread_)
            connect(events, &LibraryEvents::changed, this, [this] { checksReread_->ask(); });
        else
            connect(events, &LibraryEvents::changed, this, reloadUnlessSelecting);
        connect(events, &LibraryEvents::playlistsChanged, this, reloadUnlessSelecting);
    }
    // This list changes as playback moves on, so each new current item reads it again, also during
    // a selection.
    if (const auto player = context_.window.player.lock(); player && isRecentlyPlayed(*playlist_))
        connect(&player->queue().events(), &QueueEvents::currentItemChanged, this, [this] { reload(); });
    title_->setText(playlist_->name().value_or(QString()));
    themeDidChange();
    reload();
}

// Once QWidget's destructor runs, this class's hideEvent() can no longer be reached, so the window
// is told here as well that the playlist is no longer active.
PlaylistPage::~PlaylistPage()
{
    if (context_.window.setActivePlaylist)
        context_.window.setActivePlaylist(nullptr, this);
}

void PlaylistPage::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Numbers each read so that the latest one wins. If reads 5 and 6 overlap, loadToken_ is 6 by
    // the time 5 delivers, and its rows are dropped whichever finishes first.
    const std::uint64_t token = ++loadToken_;
    QPointer<PlaylistPage> self(this);
    const bool remote = context_.nearby != nullptr;
    // The background part works on copies taken here, and the shared pointer keeps the playlist
    // alive meanwhile. The page itself is touched again only in the main queue block, after the
    // guarded pointer has been tested.
    context_.runInBackground([self, token, playlist = playlist_, remote, fingerprints = context_.libraryFingerprints,
                              library = context_.window.library] {
        DetailSongRows rows = PlaylistPageContent::rows(*playlist);
        if (remote)
            rows = NearbyChecks::checked(rows, fingerprints, library);
        SongList songs;
        songs.reserve(rows->size());
        // One entry is added per row, even when its song is null, so song n still belongs to row
        // n.
        for (const DetailSongRow& row : *rows)
            songs.push_back(row.song);
        PlaylistModeContent modes = PlaylistViewModes::prepare(playlist, songs);
        VeskKitCore::onMainQueue([self, token, rows = std::move(rows), modes = std::move(modes)] {
            if (self && token == self->loadToken_)
                self->apply(rows, modes);
        });
    });
}

void PlaylistPage::apply(DetailSongRows rows, const PlaylistModeContent& modes)
{
    // Picked rows stay picked across a read while the user is picking.
    const std::vector<int> picked = selecting_ ? list_->selectedRowNumbers() : std::vector<int>();
    model_->setRows(std::move(rows));
    // Picks are restored by row number, not by song. With rows 2 and 9 picked and 5 rows coming
    // back, row 2 is picked again and 9 is left out.
    for (const int row : picked)
        if (row < model_->rowCount())
            list_->selectionModel()->select(model_->index(row), QItemSelectionModel::Select);
    // Enabled anew at every read: songs added to an empty playlist can be played at once.
    const bool hasSongs = model_->rowCount() > 0;
    playButton_->setEnabled(hasSongs);
    shuffleButton_->setEnabled(hasSongs);
    // An empty playlist that can be edited keeps its menu, whose commands may concern the playlist
    // itself.
    menuButton_->setEnabled(hasSongs || isEditable(*playlist_, context_));
    modes_->apply(modes);
    updateEmptyState();
    // Comes after the new rows and the restored picks, because the title's count and the header
    // text are worked out from both.
    updateSelectionState();
}

void PlaylistPage::updateEmptyState()
{
    const bool isListOfUser = isEditable(*playlist_, context_);
    const auto* smart = dynamic_cast<const SmartPlaylist*>(playlist_.get());
    // An empty playlist that is neither editable nor smart shows its empty list without a message.
    const bool shows = (isListOfUser || smart) && model_->rowCount() == 0;
    empty_->setVisible(shows);
    modes_->setVisible(!shows);
    header_->setVisible(!shows && modes_->mode() == PlaylistModeContent::list);
    selectButton_->setVisible(!shows);
    if (!shows)
        return;
    // A smart playlist explains itself with its own name and placeholder, and a missing one
    // becomes an empty text; the user's playlists share one general message.
    QString title = smart ? playlist_->name().value_or(QString()) : detailText("Playlist.EmptyTitle", "Playlist");
    QString paragraph = smart ? smart->description().placeholderText.value_or(QString()) : detailText("Playlist.EmptyParagraph", "Playlist");
    empty_->setText(title + QStringLiteral("\n\n") + paragraph);
}

// Rows for which the model has no song are skipped, so the result can be shorter than the number
// of picked rows.
SongList PlaylistPage::selectedSongs() const
{
    SongList songs;
    for (const int row : list_->selectedRowNumbers())
        if (const SongPtr song = model_->songAt(row))
            songs.push_back(song);
    return songs;
}

// The early return keeps a repeated call from clearing and reloading again. The flag changes first
// because clearing the selection signals updateSelectionState(), which reads it. Leaving the mode
// reloads to catch up on changes held back meanwhile.
void PlaylistPage::setSelecting(bool selecting)
{
    if (selecting == selecting_)
        return;
    selecting_ = selecting;
    model_->setShowsActionButton(!selecting);
    if (!selecting)
        list_->clearSelection();
    updateSelectionState();
    if (!selecting)
        reload();
}

void PlaylistPage::updateSelectionState()
{
    // Rows highlighted outside the selecting mode do not count here. In the mode with nothing
    // picked yet, the title shows a count of 0 while the header still sums up all the songs.
    const SongList picked = selecting_ ? selectedSongs() : SongList();
    title_->setText(selecting_ ? detailText("Playlist.SelectedCount", "Playlist").arg(picked.size())
                               : playlist_->name().value_or(QString()));
    const bool external = dynamic_cast<const SystemLibraryPlaylist*>(playlist_.get()) != nullptr;
    header_->setText(PlaylistPageContent::headerText(picked.empty() ? model_->songs() : picked, external));
    selectButton_->setText(selecting_ ? detailText("Done", "Localizable")
                                      : detailText(isEditable(*playlist_, context_) ? "Edit" : "Select", "Localizable"));
    setWindowTitle(title_->text());
}

std::shared_ptr<VeskKitCore::Menu> PlaylistPage::moreMenu() const
{
    // The completion handler changes the page later, hence the cast, and may run when the page no
    // longer exists, hence the guarded pointer.
    QPointer<PlaylistPage> self(const_cast<PlaylistPage*>(this));
    MenuRequest request;
    const SongList picked = selecting_ ? selectedSongs() : SongList();
    request.isRemote = context_.nearby != nullptr;
    // With nothing picked the menu is about the playlist itself.
    if (picked.empty()) {
        request.entity = playlist_;
        return context_.menus().songMenu(request);
    }
    // The picked songs as one collection named like the playlist, taken from it.
    request.entity = std::make_shared<CollectionEntity>(playlist_->name(), picked);
    request.collection = playlist_;
    // The songs alone cannot tell two entries of the same song apart, so each picked row's
    // position in the playlist goes along.
    for (const int row : list_->selectedRowNumbers())
        request.referenceIndexes.push_back((*model_->rows())[static_cast<std::size_t>(row)].referenceIndex);
    // Ends the selecting mode whatever the outcome, which also reloads the rows.
    request.completion = [self](bool) {
        if (self)
            self->setSelecting(false);
    };
    return context_.menus().songMenu(request);
}

std::shared_ptr<VeskKitCore::Menu> PlaylistPage::rowMenu(int row) const
{
    QPointer<PlaylistPage> self(const_cast<PlaylistPage*>(this));
    MenuRequest request;
    request.entity = model_->songAt(row);
    request.collection = playlist_;
    request.isRemote = context_.nearby != nullptr;
    // A song found for the row means the row exists, so the index into the rows is in range.
    if (request.entity)
        request.referenceIndexes = {(*model_->rows())[static_cast<std::size_t>(row)].referenceIndex};
    request.presenter.refreshState = [self] {
        if (self)
            self->list_->viewport()->update();
    };
    // A command that changed nothing causes no new read.
    request.completion = [self](bool changed) {
        if (self && changed)
            self->reload();
    };
    return context_.menus().songMenu(request);
}

void PlaylistPage::downloadRow(int row)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A button still waiting for its last request takes no second one.
    if (!LibraryRowDelegate::acceptsButtonTap(model_->index(row)))
        return;
    // The row is marked after the request has been accepted; a refused one leaves it unmarked, so
    // it can be tapped again.
    if (const SongPtr song = model_->songAt(row); song && context_.nearby && context_.nearby->requestSongs({song}, context_.window.alerts.get()))
        model_->markRequested(row);
}

// Picked songs play as a list of their own; without any, the playlist plays as a collection from
// its first row.
void PlaylistPage::play(bool shuffled)
{
    const SongList picked = selecting_ ? selectedSongs() : SongList();
    if (!picked.empty())
        context_.actions->play(picked, PlayActions::PlayWhen::now, shuffled);
    else
        context_.actions->playCollection(playlist_, shuffled, 0);
}

void PlaylistPage::removeRows(const std::vector<int>& rows)
{
    const auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist_);
    if (!user || !isEditable(*playlist_, context_))
        return;
    // The edit needs positions in the playlist rather than row numbers, so every row is translated
    // before anything is removed. Rows outside the model are skipped.
    std::vector<qint64> indexes;
    for (const int row : rows)
        if (row >= 0 && row < model_->rowCount())
            indexes.push_back((*model_->rows())[static_cast<std::size_t>(row)].referenceIndex);
    // One edit for all of them: one store and one announcement, however many rows were picked.
    if (!indexes.empty())
        context_.actions->removeFromPlaylist(user, std::move(indexes));
    reload();
}

bool PlaylistPage::drop(const QMimeData* data, int row, bool perform)
{
    const auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist_);
    const auto payload = SongDrag::payload(data);
    // Only songs of this program land, and only in a user playlist.
    if (!user || !payload)
        return false;
    // With perform unset the caller is just asking whether the drop would be accepted, so nothing
    // may change yet.
    if (!perform)
        return true;
    // Songs dragged within this playlist are moved if it can be reordered. If not, they are added
    // like songs from elsewhere.
    const bool fromHere = payload->source && payload->source->isEqual(playlist_.get());
    if (fromHere && PlaylistPageContent::canReorder(*playlist_)) {
        moveRows(row);
    } else {
        // In a playlist of 3 songs, position 1 inserts before the second song, while 3 or more
        // appends.
        const qint64 at = PlaylistPageContent::dropIndex(*playlist_, *model_->rows(), row);
        if (at >= static_cast<qint64>(user->songRefs().size()))
            user->addSongs(payload->songs);
        else
            user->insertSongs(payload->songs, at);
    }
    reload();
    return true;
}

// Moves the rows selected in the list, not the songs carried by the drag. Call it after drop() has
// made sure that this is a user playlist, since the cast is not tested here.
void PlaylistPage::moveRows(int beforeRow)
{
    const auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist_);
    const auto count = static_cast<qint64>(user->songRefs().size());
    std::vector<qint64> moving;
    for (const int row : list_->selectedRowNumbers())
        moving.push_back((*model_->rows())[static_cast<std::size_t>(row)].referenceIndex);
    // A drop outside the rows, such as row -1 or row 5 of 5, means the end of the playlist.
    const qint64 before = beforeRow >= 0 && beforeRow < model_->rowCount()
                              ? (*model_->rows())[static_cast<std::size_t>(beforeRow)].referenceIndex
                              : count;
    // Each move shifts the positions that the next one sees, so the steps have to run in the order
    // given.
    for (const auto& [from, to] : PlaylistPageContent::moveSteps(count, moving, before))
        user->moveFrom(from, to);
}

bool PlaylistPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Works on highlighted rows outside the selecting mode too. Where the playlist cannot be
        // edited, the key passes on to the list.
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && isEditable(*playlist_, context_)) {
            removeRows(list_->selectedRowNumbers());
            return true;
        }
        // Escape is taken while selecting; at other times it goes through as usual.
        if (key->key() == Qt::Key_Escape && selecting_) {
            setSelecting(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlaylistPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (context_.window.setActivePlaylist)
        context_.window.setActivePlaylist(playlist_, this);
}

// Passes the page along with the null playlist, which lets the receiver tell whose playlist is
// being withdrawn.
void PlaylistPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (context_.window.setActivePlaylist)
        context_.window.setActivePlaylist(nullptr, this);
}

// Also run by the constructor, before the first read. The icons are made with their colour, so a
// new theme needs new icons and not just a new palette.
void PlaylistPage::themeDidChange()
{
    const Theme theme = effectiveTheme();
    colourPage(this, theme);
    colourText(header_, theme.colors.text.tertiary);
    colourText(empty_, theme.colors.text.secondary);
    QPalette tinted = selectButton_->palette();
    tinted.setColor(QPalette::ButtonText, theme.colors.tint());
    selectButton_->setPalette(tinted);
    playButton_->setIcon(barIcon(QStringLiteral("play.fill"), theme.colors.text.primary));
    menuButton_->setColor(theme.colors.text.primary);
    shuffleButton_->setIcon(barIcon(QStringLiteral("shuffle"), theme.colors.text.primary));
    list_->rowDelegate()->setCustomTheme(theme);
    modes_->setTheme(theme);
    list_->viewport()->update();
}

} // namespace Tolva
