#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class QAbstractListModel;
class QPixmap;
class QVariant;

namespace Tolva {

class ArtworkProvider;
class RowArtworkLoader;

// Artwork for the rows of one list model: asked for as rows are painted, and when it arrives only the
// rows that show its entity are told. GUI thread only.
class ModelArtwork {
public:
    using RowsOf = std::function<std::vector<int>(const MediaEntityPtr& entity)>;

    ModelArtwork(QAbstractListModel* model, QSizeF size, RowsOf rowsOf, std::shared_ptr<ArtworkProvider> provider);
    ~ModelArtwork();

    // The artwork role's value: the loaded image, or nothing while it loads or when there is none.
    QVariant artwork(const MediaEntityPtr& entity) const;

private:
    std::unique_ptr<RowArtworkLoader> loader_;
};

} // namespace Tolva
