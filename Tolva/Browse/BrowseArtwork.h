#pragma once

#include "TolvaUI/Cells/ArtworkProvider.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QHash>
#include <QPointer>
#include <QSizeF>
#include <QVariant>

#include <cstddef>
#include <memory>

class QAbstractItemModel;

namespace Tolva {

class MediaEntity;
class RowArtworkLoader;

// Artwork for the rows or tiles of a browse model, asked for as they are painted and loaded off the GUI
// thread by the provider it is handed (none: placeholders); the row that last asked for an entity is repainted when its artwork
// arrives, so a list of 100,000 rows is never searched for it. GUI thread only.
class BrowseArtwork {
public:
    BrowseArtwork(QAbstractItemModel* model, QSizeF size, std::shared_ptr<ArtworkProvider> provider);
    ~BrowseArtwork();

    // The artwork role's value for the entity of a row: the loaded image, or nothing while it loads or
    // when there is none (the placeholder shows).
    QVariant artwork(const MediaEntityPtr& entity, int row);
    // The rows moved (a reset): rows ask again as they are painted.
    void forgetRows() { rows_.clear(); }

private:
    QPointer<QAbstractItemModel> model_;
    // By the entity's hash, not its address: a list that makes its entities as rows are painted asks
    // with a new object each time, and the answer comes for the object that started the request. A
    // collision repaints a wrong row and leaves one to its next paint.
    QHash<std::size_t, int> rows_;
    // Last, so it goes first: no answer arrives once the rows are gone.
    std::unique_ptr<RowArtworkLoader> loader_;
};

} // namespace Tolva
