#pragma once

#include "Tolva/Nearby/PeerLibraryRows.h"

#include <QAbstractListModel>

#include <optional>

namespace Tolva {

// The first list of a nearby device's library: its artists, albums and songs with their counts, then
// under a "Playlists" heading (there even when it has none) its playlists with their song counts. No rows
// until the library has arrived. GUI thread.
class PeerLibraryRootModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { artists, albums, songs, playlistsHeading, playlist };
    static constexpr int subtitleRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setLibrary(const PeerLibraryRows& rows);
    void clear();

    std::optional<Kind> kind(int row) const;
    // The playlist's row, for a playlist's row; else none.
    const PeerLibraryRow* playlist(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static constexpr int fixedRows = 4; // the three sections and the heading

    bool listed_ = false;
    std::size_t artists_ = 0;
    std::size_t albums_ = 0;
    std::size_t songs_ = 0;
    std::vector<PeerLibraryRow> playlists_;
};

} // namespace Tolva
