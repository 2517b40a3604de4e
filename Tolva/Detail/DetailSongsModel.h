#pragma once

#include "Tolva/Detail/DetailSongRow.h"

#include <QAbstractListModel>

#include <functional>
#include <memory>

namespace Tolva {

class ArtworkProvider;
class ModelArtwork;
class ProgressSource;
class RemoteSongRows;

// The song rows of an album or playlist page for the shared row delegates (CellRoles). Like and skip
// marks are read from the song as rows are painted, so a change shows at the next repaint. Rows can
// be dragged out as songs (SongDrag). GUI thread only.
class DetailSongsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit DetailSongsModel(QObject* parent = nullptr);
    ~DetailSongsModel() override;

    void setRows(DetailSongRows rows);
    const DetailSongRows& rows() const { return rows_; }
    SongList songs() const;
    SongPtr songAt(int row) const;
    // Whether rows offer the add-to-queue button (not while the user picks rows).
    void setShowsActionButton(bool shows);
    // The rows show a nearby device's songs: download buttons following these transfers, check marks
    // on songs this library has, faint rows for songs that cannot be fetched.
    void showRemoteSongs(std::shared_ptr<const ProgressSource> progress);
    bool showsRemoteSongs() const { return remote_ != nullptr; }
    // The row's download was asked for: its button waits until the transfer shows.
    void markRequested(int row);
    // Where dragged rows say they come from (a playlist page's playlist).
    void setDragSource(PlaylistPtr source) { dragSource_ = std::move(source); }
    // Rows show their songs' artwork, asked for as they are painted.
    void showArtwork(std::shared_ptr<ArtworkProvider> provider);
    // Whoever takes drops: asked with the data, the action and the row dropped before (-1: none).
    using DropHandler = std::function<bool(const QMimeData* data, Qt::DropAction action, int row, bool perform)>;
    void setDropHandler(DropHandler handler) { dropHandler_ = std::move(handler); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

private:
    DetailSongRows rows_ = std::make_shared<const std::vector<DetailSongRow>>();
    bool showsActionButton_ = true;
    PlaylistPtr dragSource_;
    DropHandler dropHandler_;
    std::unique_ptr<ModelArtwork> artwork_;
    std::unique_ptr<RemoteSongRows> remote_;
};

} // namespace Tolva
