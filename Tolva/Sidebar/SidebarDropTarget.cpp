/*
 * Turns the drag events of the sidebar's view into changes to the library, the order of its lists,
 * or files sent to devices. handle first looks for a dragged sidebar row, which rowMoveAt resolves
 * and the drop performs at once. Other drags are checked for song identifiers; dropping them goes
 * through dropSongs, which has the songs read in the background and then performs the row's
 * action. While songs hover, restOn keeps the key of the row under them and runs the timer that
 * springs it open. Without the callbacks from setActions, drops are still answered but change
 * nothing.
 */
#include "Tolva/Sidebar/SidebarDropTarget.h"

#include "Tolva/Browse/PlaylistDrop.h"
#include "Tolva/Common/DroppedSongs.h"
#include "Tolva/Common/SongIdentifiersDrag.h"
#include "Tolva/Sidebar/SidebarContentReader.h"
#include "Tolva/Common/SidebarPeers.h"

#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace Tolva {

namespace {
// How long a drag rests on a playlist before it opens.
constexpr int springDelay = 700;

bool nearbySharingOn()
{
    return VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer());
}
} // namespace

SidebarDropTarget::SidebarDropTarget(QAbstractItemView* view, const SidebarModel* model, std::weak_ptr<Library> library,
                                     InBackground inBackground, QObject* parent)
    : QObject(parent), view_(view), model_(model), library_(std::move(library)), inBackground_(std::move(inBackground)),
      springTimer_(new QTimer(this))
{
    TOLVA_ASSERT_MAIN_THREAD();
    springTimer_->setSingleShot(true);
    springTimer_->setInterval(springDelay);
    connect(springTimer_, &QTimer::timeout, this, [this] {
        // The callback is looked up when the timer fires, so it may be set after construction.
        if (!springKey_.isEmpty() && springOpen_)
            springOpen_(springKey_);
    });
}

SidebarDrop::Actions SidebarDropTarget::libraryActions(std::weak_ptr<Library> library, std::weak_ptr<PlaylistsHelper> playlists,
                                                       std::weak_ptr<LibraryActions> likes,
                                                       std::function<std::shared_ptr<SidebarPeerSource>()> peers)
{
    // The library pane's drops, by the playlist a row names.
    const PlaylistDrop::Actions edits = PlaylistDrop::Actions::program(playlists, std::move(likes));
    SidebarDrop::Actions actions;
    // The library is held weakly and looked up at the drop; a key that finds no playlist adds
    // nothing.
    actions.addToPlaylist = [library, add = edits.addToPlaylist](const SongList& songs, const QString& playlistKey) {
        if (UserPlaylistPtr playlist = SidebarContentReader::userPlaylistForKey(library.lock(), playlistKey))
            add(songs, playlist);
    };
    actions.like = edits.like;
    actions.newPlaylist = edits.newPlaylist;
    actions.moveUserPlaylist = edits.moveUserPlaylist;
    actions.moveUtilityList = [playlists](int from, int to) {
        if (const auto helper = playlists.lock())
            helper->moveUtilityList(from, to);
    };
    actions.sendToPeer = [peers = std::move(peers)](const SongList& songs, const QString& fingerprint) {
        const std::shared_ptr<SidebarPeerSource> source = peers ? peers() : nullptr;
        if (!source)
            return;
        // Only to a device still listed when the drop lands.
        const auto listed = source->listedPeers();
        if (std::none_of(listed.begin(), listed.end(), [&](const Multipeer::Peer& peer) { return peer.fingerprint == fingerprint; }))
            return;
        QList<QUrl> files;
        // Null songs and songs without a local file are left out, since what is sent is files on
        // disk.
        for (const SongPtr& song : songs)
            if (song && song->assetUrl().isLocalFile())
                files << song->assetUrl();
        source->sendFiles(files, fingerprint);
    };
    return actions;
}

const SidebarItem* SidebarDropTarget::itemAt(const QPoint& position) const
{
    const QModelIndex index = view_->indexAt(position);
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= model_->items().size())
        return nullptr;
    // Points into the model's own list, so it must not be kept past a change of the model.
    return &model_->items()[static_cast<std::size_t>(index.row())];
}

std::optional<SidebarDrop::RowMove> SidebarDropTarget::rowMoveAt(const QPoint& position, const QMimeData* data) const
{
    if (!data || !data->hasFormat(SidebarDrop::playlistMimeType))
        return std::nullopt;
    const QModelIndex index = view_->indexAt(position);
    // Below the last row there is no index, so the drag counts as standing after every row;
    // rowMove accepts that only when the dragged row's group ends the list.
    int row = model_->rowCount();
    if (index.isValid()) {
        // The lower half of a row puts the playlist after it.
        const QRect rect = view_->visualRect(index);
        // For a row from 100 with height 28 the centre is 113: a point at 113 goes before the row,
        // one at 114 after it.
        row = index.row() + (position.y() > rect.center().y() ? 1 : 0);
    }
    return SidebarDrop::rowMove(model_->items(), QString::fromUtf8(data->data(SidebarDrop::playlistMimeType)), row);
}

void SidebarDropTarget::restOn(const QString& key)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Drag moves arrive repeatedly over one row, and starting the timer again would put off the
    // opening each time. The key also stays set after the timer fires, so a row opens once per
    // rest.
    if (key == springKey_)
        return;
    springKey_ = key;
    if (key.isEmpty())
        springTimer_->stop();
    else
        springTimer_->start();
}

bool SidebarDropTarget::handle(QEvent* event)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData() && drop->mimeData()->hasFormat(SidebarDrop::playlistMimeType)) {
            const auto move = rowMoveAt(drop->position().toPoint(), drop->mimeData());
            if (!move) {
                drop->ignore();
                return true;
            }
            // Offered as a copy because Qt's item views may remove the dragged rows themselves
            // when a drag ends as a move; here the action does the reordering.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (event->type() == QEvent::Drop)
                SidebarDrop::perform(*move, actions_);
            return true;
        }
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const SidebarItem* item = itemAt(drag->position().toPoint());
        const bool songs = !SongIdentifiersDrag::identifiers(drag->mimeData()).isEmpty();
        const bool takes = item && songs && SidebarDrop::songDropAction(*item, nearbySharingOn()) != SidebarDrop::Action::none;
        // A row that takes no songs or does not spring open passes an empty key, which stops a
        // timer started by the row before.
        restOn(takes && SidebarDrop::springLoads(*item) ? item->key : QString());
        if (takes) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else if (event->type() == QEvent::DragEnter && !songs) {
            // Files from elsewhere are the window's import.
            return false;
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        restOn({});
        return false;
    case QEvent::Drop: {
        // The drag is over, so a pending opening is cancelled before the drop is looked at.
        restOn({});
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList ids = SongIdentifiersDrag::identifiers(drop->mimeData());
        if (ids.isEmpty())
            return false;
        if (dropSongs(drop->position().toPoint(), ids))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

bool SidebarDropTarget::dropSongs(const QPoint& position, const QStringList& identifiers)
{
    const SidebarItem* found = itemAt(position);
    // Decided afresh at the drop, since the row or the nearby setting may have changed since the
    // last drag move.
    const SidebarDrop::Action action = found ? SidebarDrop::songDropAction(*found, nearbySharingOn()) : SidebarDrop::Action::none;
    if (action == SidebarDrop::Action::none || identifiers.isEmpty())
        return false;
    // The read may finish after this target is gone, hence the guarded pointer. The item is
    // captured as a copy because the model's rows may change in the meantime.
    QPointer<SidebarDropTarget> self(this);
    DroppedSongs::read(library_, std::vector<QString>(identifiers.begin(), identifiers.end()), inBackground_, found->title,
                       [self, action, item = *found](const SongList& songs) {
                           if (self)
                               SidebarDrop::perform(action, item, songs, self->actions_);
                       });
    // Means that the row takes songs and the read was handed over, not that the songs have been
    // added.
    return true;
}

} // namespace Tolva
