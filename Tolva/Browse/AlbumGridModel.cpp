/*
 * Serves albums as tiles to the grid and to cover flow. The caller removes duplicates with
 * deduplicated(), which can run in the background, and then installs the result with setAlbums(),
 * which chooses between a full reset and a light refresh by comparing tile keys. Painting,
 * dragging and opening all go through albumAt(), so they agree on which album a row means.
 */
#include "Tolva/Browse/AlbumGridModel.h"

#include "Tolva/Browse/BrowseArtwork.h"
#include "Tolva/Browse/LibraryListModel.h"
#include "Tolva/Browse/SectionProviders.h"

#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"

#include "TolvaCore/Library/Entities/DatabaseAlbum.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include <QHash>
#include <QSet>

#include <set>

namespace Tolva {

AlbumTileKey AlbumTileKey::of(const Album& album)
{
    // Only a stored album can supply the first song's URL. Two albums that match in title, artist
    // and track count stay separate tiles if those URLs differ.
    AlbumTileKey key{album.title(), album.artistName(), album.isCompilation(), album.totalTrackCount(), std::nullopt};
    if (const auto* stored = dynamic_cast<const DatabaseAlbum*>(&album); stored && stored->representativeAssetURL())
        key.firstSongURL = stored->representativeAssetURL()->toString();
    return key;
}

std::size_t qHash(const AlbumTileKey& key, std::size_t seed)
{
    // Gives an absent text another hash input than an empty one, as `operator==` tells the two
    // apart as well.
    const auto text = [](const std::optional<QString>& value) { return value ? *value : QStringLiteral("\u0000absent"); };
    return qHashMulti(seed, text(key.title), text(key.artistName), key.isCompilation, key.totalTrackCount, text(key.firstSongURL));
}

AlbumList AlbumGridModel::deduplicated(const AlbumList& albums)
{
    AlbumList kept;
    kept.reserve(albums.size());
    QSet<AlbumTileKey> seen;
    seen.reserve(static_cast<qsizetype>(albums.size()));
    for (const AlbumPtr& album : albums) {
        // Nulls are dropped here, and setAlbums() relies on that: it dereferences the pointers
        // without a test.
        if (!album)
            continue;
        const AlbumTileKey key = AlbumTileKey::of(*album);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(album);
    }
    return kept;
}

AlbumGridModel::AlbumGridModel(QObject* parent)
    : QAbstractListModel(parent), artwork_(std::make_unique<BrowseArtwork>(this, QSizeF(400, 400)))
{
}

AlbumGridModel::~AlbumGridModel() = default;

void AlbumGridModel::setAlbums(AlbumList albums)
{
    // The sizes are compared first because this form of std::equal reads as many elements from the
    // second list as the first has. Order counts: the same albums in another order are a change.
    const bool sameTiles = albums.size() == albums_.size() &&
                           std::equal(albums.begin(), albums.end(), albums_.begin(), [](const AlbumPtr& a, const AlbumPtr& b) {
                               return AlbumTileKey::of(*a) == AlbumTileKey::of(*b);
                           });
    if (sameTiles) {
        // The new objects replace the old ones without a reset, so views keep their selection and
        // scroll position. An empty list has no last row to name in the signal.
        albums_ = std::move(albums);
        if (!albums_.empty())
            Q_EMIT dataChanged(index(0), index(static_cast<int>(albums_.size()) - 1));
        return;
    }
    beginResetModel();
    albums_ = std::move(albums);
    // Rows now stand for other albums, so what is kept by row has to go before endResetModel()
    // makes the views ask again.
    artwork_->forgetRows();
    endResetModel();
}

AlbumPtr AlbumGridModel::albumAt(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= albums_.size())
        return nullptr;
    return albums_[static_cast<std::size_t>(row)];
}

void AlbumGridModel::setCoverFlowAttributes(std::function<QVariant(int row)> attributes)
{
    coverFlow_ = std::move(attributes);
    // Names just the one role, as texts and artwork do not depend on these attributes.
    if (!albums_.empty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(albums_.size()) - 1), {CellRoles::coverFlow});
}

int AlbumGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(albums_.size());
}

Qt::ItemFlags AlbumGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QVariant AlbumGridModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, for which albumAt() returns null.
    const AlbumPtr album = albumAt(index.row());
    if (!album)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return album->title().value_or(QString());
    case CellRoles::subtitle:
        if (album->isCompilation())
            return EntityStrings::variousArtists();
        return album->artistName().value_or(EntityStrings::unknownArtist());
    // A QVariant remembers the exact type stored, so the album is converted to the general entity
    // pointer that readers of this role ask for.
    case CellRoles::entity: return QVariant::fromValue(MediaEntityPtr(album));
    case CellRoles::artwork: return artwork_->artwork(album, index.row());
    case CellRoles::actionButtonKind: return static_cast<int>(CellActionButton::Kind::play);
    case CellRoles::coverFlow: return coverFlow_ ? coverFlow_(index.row()) : QVariant();
    case Qt::AccessibleTextRole: return album->title().value_or(QString()) + QStringLiteral(", ") + AlbumsTableDataProvider::subtitle(*album);
    default: return {};
    }
}

QStringList AlbumGridModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), LibraryListModel::songIdsMimeType};
}

QMimeData* AlbumGridModel::mimeData(const QModelIndexList& indexes) const
{
    // The set sorts the rows and removes repeats: indexes for rows 5, 2 and 5 drag the songs of
    // album 2, then those of album 5.
    std::set<int> rows;
    for (const QModelIndex& index : indexes)
        rows.insert(index.row());
    SongList songs;
    for (int row : rows)
        if (const AlbumPtr album = albumAt(row)) {
            const SongList own = album->songs();
            songs.insert(songs.end(), own.begin(), own.end());
        }
    return songsMimeData(songs);
}

} // namespace Tolva
