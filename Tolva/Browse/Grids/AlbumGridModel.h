#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

class ArtworkProvider;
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
    explicit AlbumGridModel(std::shared_ptr<ArtworkProvider> artwork, QObject* parent = nullptr);
    ~AlbumGridModel() override;

    // Any thread: the albums without those whose key came before.
    static AlbumList deduplicated(const AlbumList& albums);
    // A group's title, standing before the album at `before` (an index into the albums).
    struct Header {
        QString title;
        std::size_t before = 0;
        bool operator==(const Header&) const = default;
    };
    // Any thread: the sections' albums in order without those whose key came before, each section that
    // keeps an album headed by its title.
    static std::pair<AlbumList, std::vector<Header>> grouped(const QStringList& titles, const std::vector<AlbumList>& sections);

    // Installs albums already deduplicated, with their group titles (none: one flat grid): a reset when
    // the tiles or groups changed, else the tiles re-read.
    void setAlbums(AlbumList albums, std::vector<Header> headers = {});
    const AlbumList& albums() const { return albums_; }
    bool isGrouped() const { return !headers_.empty(); }
    // The album of a tile's row; none for a group's title row.
    AlbumPtr albumAt(int row) const;
    // The row of the album at an index of the albums.
    int rowOfAlbum(std::size_t album) const;
    // The index among the albums of a tile's row; none for a title row or a row out of range.
    std::optional<std::size_t> albumIndexAt(int row) const;
    // Cover flow draws the tiles through these attributes (CellRoles::coverFlow); none in grid mode.
    void setCoverFlowAttributes(std::function<QVariant(int row)> attributes);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    AlbumList albums_;
    std::vector<Header> headers_;
    // With groups: each row's album index, or −1 for a title row; empty for a flat grid.
    std::vector<std::int32_t> rows_;
    std::function<QVariant(int row)> coverFlow_;
    std::unique_ptr<BrowseArtwork> artwork_;
};

} // namespace Tolva
