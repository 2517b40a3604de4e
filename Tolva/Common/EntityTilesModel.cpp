/*
 * Serves a list of tiles to the delegates through roles: texts come from the tile, artwork from a
 * helper asked when a view requests that role, and, once remote tiles are switched on, a second
 * helper's answers come first. Both helpers call back with an entity, which is searched for in the
 * current tiles to find its rows, so a late answer for a replaced list does not land on a wrong
 * row.
 */
#include "Tolva/Common/EntityTilesModel.h"

#include "Tolva/Common/ModelArtwork.h"
#include "Tolva/Common/RemoteSongRows.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"

#include <QPixmap>

namespace Tolva {

namespace {
constexpr double tileArtworkSide = 400.0;
}

EntityTilesModel::EntityTilesModel(std::shared_ptr<ArtworkProvider> provider, QObject* parent)
    : QAbstractListModel(parent)
{
    artwork_ = std::make_unique<ModelArtwork>(this, QSizeF(tileArtworkSide, tileArtworkSide), [this](const MediaEntityPtr& entity) {
        // One entity may stand in several tiles, so each matching row is collected.
        std::vector<int> shown;
        for (std::size_t row = 0; row < tiles_.size(); ++row)
            if (tiles_[row].entity == entity)
                shown.push_back(static_cast<int>(row));
        return shown;
    }, std::move(provider));
}

EntityTilesModel::~EntityTilesModel() = default;

void EntityTilesModel::showRemoteTiles(std::shared_ptr<const ProgressSource> progress)
{
    // A null entity means that every row has changed. Otherwise each row holding the entity is
    // announced by itself, which spares the other tiles a repaint.
    remote_ = std::make_unique<RemoteSongRows>(std::move(progress), [this](const MediaEntityPtr& entity) {
        for (std::size_t row = 0; row < tiles_.size(); ++row)
            if (!entity || tiles_[row].entity == entity)
                Q_EMIT dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)));
    });
}

void EntityTilesModel::markRequested(int row)
{
    if (remote_)
        if (const MediaEntityPtr entity = entityAt(row))
            remote_->requested(entity);
}

void EntityTilesModel::setTiles(std::vector<EntityTile> tiles)
{
    beginResetModel();
    // The remote state belongs to the old tiles and is cleared inside the reset, before views ask
    // for data again.
    if (remote_)
        remote_->clear();
    tiles_ = std::move(tiles);
    endResetModel();
}

MediaEntityPtr EntityTilesModel::entityAt(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < tiles_.size() ? tiles_[static_cast<std::size_t>(row)].entity : nullptr;
}

std::vector<EntityTile> EntityTilesModel::albumTiles(const AlbumList& albums)
{
    std::vector<EntityTile> tiles;
    tiles.reserve(albums.size());
    for (const AlbumPtr& album : albums) {
        const auto title = album->title();
        const auto artist = album->artistName();
        QString subtitle = artist && !artist->isEmpty() ? *artist
                           : album->isCompilation()    ? EntityStrings::variousArtists()
                                                       : EntityStrings::unknownArtist();
        tiles.push_back({album, title && !title->isEmpty() ? *title : EntityStrings::unknownAlbum(), subtitle, {}});
    }
    return tiles;
}

int EntityTilesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent gets zero.
    return parent.isValid() ? 0 : static_cast<int>(tiles_.size());
}

QVariant EntityTilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= tiles_.size())
        return {};
    const EntityTile& tile = tiles_[static_cast<std::size_t>(index.row())];
    // A valid remote answer replaces the tile's own; an invalid one falls through to the roles
    // below.
    if (remote_ && tile.entity)
        if (const QVariant own = remote_->data(tile.entity, role); own.isValid())
            return own;
    switch (role) {
    case CellRoles::title:
        return tile.title;
    case CellRoles::subtitle:
        return tile.subtitle;
    case CellRoles::entity:
        return QVariant::fromValue(tile.entity);
    case CellRoles::accessibilityText:
        return tile.subtitle.isEmpty() ? tile.title : tile.title + QStringLiteral(", ") + tile.subtitle;
    case CellRoles::actionButtonKind:
        return static_cast<int>(CellActionButton::Kind::play);
    case CellRoles::artwork:
        // Without an entity there is nothing to look up, so the tile's own image serves, or no
        // artwork at all.
        if (!tile.entity)
            return tile.image.isNull() ? QVariant() : QVariant(QPixmap::fromImage(tile.image));
        return artwork_->artwork(tile.entity);
    case CellRoles::hasActionButton:
        return tile.entity != nullptr && tile.playable;
    default:
        return {};
    }
}

} // namespace Tolva
