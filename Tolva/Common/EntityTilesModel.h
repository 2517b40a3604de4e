#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QAbstractListModel>
#include <QImage>

#include <memory>
#include <vector>

namespace Tolva {

class ArtworkProvider;
class ModelArtwork;
class ProgressSource;
class RemoteSongRows;

// One tile of a grid or strip: an album, artist or playlist with its texts made once.
struct EntityTile {
    MediaEntityPtr entity;
    QString title;
    QString subtitle;
    QImage image; // the artwork of a tile without an entity
    bool playable = true; // false: its entity holds nothing to play, and the tile shows no play button
};

// Tiles for the shared tile delegates (CellRoles), with artwork asked for as tiles are painted and each
// tile repainted alone when its artwork arrives. GUI thread only.
class EntityTilesModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit EntityTilesModel(std::shared_ptr<ArtworkProvider> provider, QObject* parent = nullptr);
    ~EntityTilesModel() override;

    void setTiles(std::vector<EntityTile> tiles);
    const std::vector<EntityTile>& tiles() const { return tiles_; }
    MediaEntityPtr entityAt(int row) const;
    // The tiles are a nearby device's: their buttons download, following these transfers.
    void showRemoteTiles(std::shared_ptr<const ProgressSource> progress);
    bool showsRemoteTiles() const { return remote_ != nullptr; }
    // The tile's files were asked for: its button waits until their transfer shows.
    void markRequested(int row);

    // Album tiles: the title (or the unknown-album text) over the artist (or various or unknown artists).
    static std::vector<EntityTile> albumTiles(const AlbumList& albums);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<EntityTile> tiles_;
    std::unique_ptr<ModelArtwork> artwork_;
    std::unique_ptr<RemoteSongRows> remote_;
};

} // namespace Tolva
