#pragma once

#include "Tolva/Nearby/PeerLibraryRows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>

#include <functional>

namespace Tolva {

// Rows of a nearby device's library (its albums or its songs) with artwork asked of the device only when
// a view first shows a row's picture, so a large library asks only for what comes into view; each
// answer repaints its own row. GUI thread.
class PeerRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int artworkSide = 48;
    // Asks for the artwork of an asset URL; the model is told through setArtwork.
    using ArtworkRequester = std::function<void(const QUrl& artwork)>;

    PeerRowsModel(ArtworkRequester requester, QObject* parent = nullptr);

    // Answers the rows it held, for the caller to let go of where it suits: a large library's take a while.
    std::vector<PeerLibraryRow> setRows(std::vector<PeerLibraryRow> rows);
    const std::vector<PeerLibraryRow>& rows() const { return rows_; }
    // The device's answer for an asset URL; none leaves the row without a picture, for good.
    void setArtwork(const QUrl& artwork, const std::optional<QImage>& image);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    ArtworkRequester requester_;
    std::vector<PeerLibraryRow> rows_;
    QHash<QUrl, QImage> artwork_;
    mutable QSet<QUrl> asked_;
};

} // namespace Tolva
