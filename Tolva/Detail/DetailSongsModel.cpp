/*
 * Serves the prepared rows of a detail page to its view, with optional helpers for artwork and for
 * a nearby device's songs. The rows are a shared, constant vector that setRows swaps whole inside
 * a model reset, so they are never edited in place. In data(), the remote helper is asked before
 * the row's own values. Drops are handed to dropHandler_, first as a question and then as the
 * deed; without a handler they are refused.
 */
#include "Tolva/Detail/DetailSongsModel.h"

#include "Tolva/Common/ModelArtwork.h"
#include "Tolva/Common/RemoteSongRows.h"
#include "Tolva/Detail/SongDrag.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"

#include <QMimeData>

#include <algorithm>

namespace Tolva {

DetailSongsModel::DetailSongsModel(QObject* parent) : QAbstractListModel(parent) {}

DetailSongsModel::~DetailSongsModel() = default;

void DetailSongsModel::showArtwork(std::shared_ptr<ArtworkProvider> provider)
{
    // The callback tells the helper which rows show an entity. A list may hold the same song more
    // than once, so it collects them all.
    artwork_ = std::make_unique<ModelArtwork>(this, QSizeF(100, 100), [this](const MediaEntityPtr& entity) {
        std::vector<int> shown;
        for (std::size_t row = 0; row < rows_->size(); ++row)
            if ((*rows_)[row].song == entity)
                shown.push_back(static_cast<int>(row));
        return shown;
    }, std::move(provider));
}

bool DetailSongsModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) const
{
    // A valid parent means the drop is on that row, otherwise row is the gap it falls in, or -1
    // when Qt names no place. The last argument, false here and true in dropMimeData, tells the
    // handler whether to carry the drop out.
    return dropHandler_ && dropHandler_(data, action, parent.isValid() ? parent.row() : row, false);
}

bool DetailSongsModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent)
{
    return dropHandler_ && dropHandler_(data, action, parent.isValid() ? parent.row() : row, true);
}

void DetailSongsModel::showRemoteSongs(std::shared_ptr<const ProgressSource> progress)
{
    remote_ = std::make_unique<RemoteSongRows>(std::move(progress), [this](const MediaEntityPtr& entity) {
        // A null entity refreshes all rows, any other only the rows that show it. Rows are
        // reported singly because matches need not be adjacent.
        for (std::size_t row = 0; row < rows_->size(); ++row)
            if (!entity || (*rows_)[row].song == entity)
                Q_EMIT dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)));
    });
}

void DetailSongsModel::markRequested(int row)
{
    // Without showRemoteSongs, or with a row out of range, this does nothing.
    if (remote_)
        if (const SongPtr song = songAt(row))
            remote_->requested(song);
}

void DetailSongsModel::setRows(DetailSongRows rows)
{
    beginResetModel();
    // The helper is cleared within the reset, so the view does not read the old rows' remote state
    // alongside the new rows.
    if (remote_)
        remote_->clear();
    // A null pointer becomes an empty list, because the other methods dereference rows_ without a
    // check.
    rows_ = rows ? std::move(rows) : std::make_shared<const std::vector<DetailSongRow>>();
    endResetModel();
}

SongList DetailSongsModel::songs() const
{
    SongList result;
    result.reserve(rows_->size());
    for (const DetailSongRow& row : *rows_)
        result.push_back(row.song);
    return result;
}

SongPtr DetailSongsModel::songAt(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < rows_->size() ? (*rows_)[static_cast<std::size_t>(row)].song : nullptr;
}

void DetailSongsModel::setShowsActionButton(bool shows)
{
    if (shows == showsActionButton_)
        return;
    showsActionButton_ = shows;
    // An empty list has no first or last index to report, hence the guard.
    if (!rows_->empty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(rows_->size()) - 1), {CellRoles::hasActionButton});
}

int DetailSongsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_->size());
}

QVariant DetailSongsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_->size())
        return {};
    const DetailSongRow& row = (*rows_)[static_cast<std::size_t>(index.row())];
    // Only a remote list answers isChecked. For other roles the helper's value wins when valid,
    // and an invalid one falls through to the row's own.
    if (remote_) {
        if (role == CellRoles::isChecked)
            return row.isChecked;
        if (const QVariant own = remote_->data(row.song, role); own.isValid())
            return own;
    }
    switch (role) {
    case CellRoles::title:
        return row.title;
    case CellRoles::subtitle:
        return row.subtitle;
    case CellRoles::entity:
        // A QVariant remembers the exact type stored, so the song is converted to MediaEntityPtr
        // for readers that ask for that type.
        return QVariant::fromValue(MediaEntityPtr(row.song));
    case CellRoles::trackNumber:
        return row.number;
    case CellRoles::duration:
        return row.duration;
    case CellRoles::isLiked:
        return row.song->isFavorite();
    case CellRoles::isSkipped:
        return row.song->skipWhenShuffling();
    case CellRoles::hasAlternateBackground:
        // Counting starts at 0, so the first row has the alternate background.
        return index.row() % 2 == 0;
    case CellRoles::hasActionButton:
        return showsActionButton_;
    case CellRoles::artwork:
        return artwork_ ? artwork_->artwork(row.song) : QVariant();
    case CellRoles::actionButtonKind:
        return static_cast<int>(CellActionButton::Kind::add);
    default:
        return {};
    }
}

Qt::ItemFlags DetailSongsModel::flags(const QModelIndex& index) const
{
    // Only the root accepts drops, so they land between rows and not on one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList DetailSongsModel::mimeTypes() const
{
    return {QString::fromLatin1(SongDrag::mimeType), QStringLiteral("text/uri-list")};
}

QMimeData* DetailSongsModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<int> picked;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && static_cast<std::size_t>(index.row()) < rows_->size())
            picked.push_back(index.row());
    // Indexes come in no promised order and may repeat a row, while the drag should carry songs in
    // list order: 5, 2, 5 becomes 2, 5.
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    SongList songs;
    for (const int row : picked)
        songs.push_back((*rows_)[static_cast<std::size_t>(row)].song);
    // With null data the view starts no drag.
    return songs.empty() ? nullptr : SongDrag::mimeData(songs, dragSource_);
}

} // namespace Tolva
