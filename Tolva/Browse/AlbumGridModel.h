#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

class BrowseArtwork;

// What tells one album tile from another: two albums with equal keys show once.
struct AlbumTileKey {
    std::optional<QString> title;
    std::optional<QString> artistName;
    bool isCompilation = false;
    int totalTrackCount = 0;
    std::optional<QString> firstSongURL;

    static AlbumTileKey of(const Album& album);
    bool operator==(const AlbumTileKey&) const = default;
};
std::size_t qHash(const AlbumTileKey& key, std::size_t seed = 0);

// The album grid's tiles: one per album key, in the given order, the first of equal albums kept, so
// the tile at a row is the album it opens, plays and drags. Texts are read when painted. GUI thread.
class AlbumGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AlbumGridModel(QObject* parent = nullptr);
    ~AlbumGridModel() override;

    // Any thread: the albums without those whose key came before.
    static AlbumList deduplicated(const AlbumList& albums);
    // Installs albums already deduplicated: a reset when the tiles changed, else the tiles re-read.
    void setAlbums(AlbumList albums);
    const AlbumList& albums() const { return albums_; }
    AlbumPtr albumAt(int row) const;
    // Cover flow draws the tiles through these attributes (CellRoles::coverFlow); none in grid mode.
    void setCoverFlowAttributes(std::function<QVariant(int row)> attributes);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    AlbumList albums_;
    std::function<QVariant(int row)> coverFlow_;
    std::unique_ptr<BrowseArtwork> artwork_;
};

} // namespace Tolva
