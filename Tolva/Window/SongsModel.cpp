/*
 * Serves a prepared row list to a table view as three read-only text columns. setRows swaps the
 * whole list inside a model reset and the other methods read that one list, so rows are replaced
 * together and not patched singly. Rows and songs() run in step, which lets a caller use a row
 * number as an index into the songs.
 */
#include "Tolva/Window/SongsModel.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

void SongsModel::setRows(SongRowList rows)
{
    beginResetModel();
    // Null becomes an empty list, because the other methods dereference rows_ unchecked.
    rows_ = rows ? std::move(rows) : std::make_shared<const std::vector<SongRow>>();
    endResetModel();
}

SongList SongsModel::songs() const
{
    SongList songs;
    songs.reserve(rows_->size());
    for (const SongRow& row : *rows_)
        songs.push_back(row.song);
    return songs;
}

int SongsModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children: a count other than 0 under a valid parent would make the table look
    // like a tree.
    return parent.isValid() ? 0 : static_cast<int>(rows_->size());
}

int SongsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant SongsModel::data(const QModelIndex& index, int role) const
{
    // Tooltips give the same text, so a name cut short by its column can still be read whole.
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const SongRow& row = (*rows_)[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case titleColumn:
        return row.title;
    case artistColumn:
        return row.artist;
    case albumColumn:
        return row.album;
    default:
        return {};
    }
}

QVariant SongsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    using VeskKitCore::localizedString;
    switch (section) {
    case titleColumn:
        return localizedString(QStringLiteral("Title"), QStringLiteral("Library"));
    case artistColumn:
        return localizedString(QStringLiteral("Artist"), QStringLiteral("Library"));
    case albumColumn:
        return localizedString(QStringLiteral("Album"), QStringLiteral("Library"));
    default:
        return {};
    }
}

} // namespace Tolva
