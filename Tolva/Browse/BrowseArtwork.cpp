/*
 * Turns paint-time artwork requests into single-row repaints: artwork() records the row under the
 * entity's hash before asking the loader, and the loader's callback looks that row up and emits
 * dataChanged for its artwork role alone.
 */
#include "Tolva/Browse/BrowseArtwork.h"

#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/RowArtworkLoader.h"

#include "TolvaModel/Entities/MediaEntity.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QAbstractItemModel>

namespace Tolva {

BrowseArtwork::BrowseArtwork(QAbstractItemModel* model, QSizeF size, std::shared_ptr<ArtworkProvider> provider) : model_(model)
{
    loader_ = std::make_unique<RowArtworkLoader>(size, [this](const MediaEntityPtr& entity) {
        if (!entity)
            return;
        const auto row = rows_.constFind(entity->hash());
        // Between request and answer the model may be destroyed, forgetRows may drop the entry, or
        // the model may shrink to fewer rows.
        if (!model_ || row == rows_.constEnd() || *row >= model_->rowCount())
            return;
        const QModelIndex changed = model_->index(*row, 0);
        Q_EMIT model_->dataChanged(changed, changed, {CellRoles::artwork});
    }, 600, std::move(provider));
}

BrowseArtwork::~BrowseArtwork() = default;

QVariant BrowseArtwork::artwork(const MediaEntityPtr& entity, int row)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!entity)
        return {};
    rows_.insert(entity->hash(), row);
    const QPixmap shown = loader_->artwork(entity);
    return shown.isNull() ? QVariant() : QVariant(shown);
}

} // namespace Tolva
