/*
 * Serves library rows to a view and fetches their pictures on demand: data() calls the requester
 * the first time a picture is wanted and answers nothing, then setArtwork() stores the image and
 * signals the rows that use it. Pictures and asked URLs are kept by URL across setRows(), so new
 * rows reuse them.
 */
#include "Tolva/Nearby/PeerRowsModel.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

PeerRowsModel::PeerRowsModel(ArtworkRequester requester, QObject* parent)
    : QAbstractListModel(parent), requester_(std::move(requester))
{
}

std::vector<PeerLibraryRow> PeerRowsModel::setRows(std::vector<PeerLibraryRow> rows)
{
    TOLVA_ASSERT_MAIN_THREAD();
    beginResetModel();
    std::swap(rows_, rows);
    endResetModel();
    return rows;
}

void PeerRowsModel::setArtwork(const QUrl& artwork, const std::optional<QImage>& image)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The URL stays in asked_, which is why it isn't requested again.
    if (!image || image->isNull())
        return;
    artwork_.insert(artwork, image->scaled(artworkSide, artworkSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Rows can share one URL, so the search goes on after a match.
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].artwork == artwork) {
            const QModelIndex at = index(static_cast<int>(row));
            emit dataChanged(at, at, {Qt::DecorationRole});
        }
}

int PeerRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PeerRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const PeerLibraryRow& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return row.line;
    if (role != Qt::DecorationRole || row.artwork.isEmpty() || !requester_)
        return {};
    if (const auto found = artwork_.constFind(row.artwork); found != artwork_.cend())
        return *found;
    if (!asked_.contains(row.artwork)) {
        // Noted before the call, so a requester that leads straight back into data() doesn't ask
        // twice.
        asked_.insert(row.artwork);
        requester_(row.artwork);
    }
    return {};
}

} // namespace Tolva
