/*
 * Connects an artwork loader to a list model: a row's paint asks artwork for its image, and a
 * later arrival makes the model emit dataChanged for the rows showing that entity.
 */
#include "Tolva/Common/ModelArtwork.h"

#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/RowArtworkLoader.h"

#include <QAbstractListModel>
#include <QPointer>

namespace Tolva {

ModelArtwork::ModelArtwork(QAbstractListModel* model, QSizeF size, RowsOf rowsOf, std::shared_ptr<ArtworkProvider> provider)
{
    // The guarded pointer turns null when the model is destroyed, so artwork arriving afterwards
    // is dropped.
    QPointer<QAbstractListModel> owner(model);
    loader_ = std::make_unique<RowArtworkLoader>(size, [owner, rowsOf = std::move(rowsOf)](const MediaEntityPtr& entity) {
        if (!owner)
            return;
        for (const int row : rowsOf(entity)) {
            const QModelIndex changed = owner->index(row, 0);
            Q_EMIT owner->dataChanged(changed, changed, {CellRoles::artwork});
        }
    }, 600, std::move(provider));
}

ModelArtwork::~ModelArtwork() = default;

QVariant ModelArtwork::artwork(const MediaEntityPtr& entity) const
{
    const QPixmap shown = loader_->artwork(entity);
    return shown.isNull() ? QVariant() : QVariant(shown);
}

} // namespace Tolva
