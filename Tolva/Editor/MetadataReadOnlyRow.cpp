/*
 * Builds a form row around a label whose text can be selected and copied but not edited. It gives
 * the base no initial text, so the row has no current value and does not count as modified.
 */
#include "Tolva/Editor/MetadataReadOnlyRow.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>

namespace Tolva {

MetadataReadOnlyRow::MetadataReadOnlyRow(Metadata::Field field, const QString& text, bool isPlaceholder, QWidget* parent)
    : MetadataRow(std::move(field), std::nullopt, parent), value_(new QLabel), placeholder_(isPlaceholder)
{
    value_->setTextFormat(Qt::PlainText);
    value_->setText(text);
    value_->setMinimumHeight(30);
    value_->setWordWrap(true);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value_->setFocusPolicy(Qt::StrongFocus);
    // The parameter `field` hides the accessor and has already been moved into the base, so the
    // title is read back through this->field().
    value_->setAccessibleName(this->field().title);
    if (isPlaceholder) {
        auto* dim = new QGraphicsOpacityEffect(value_);
        dim->setOpacity(0.4);
        value_->setGraphicsEffect(dim);
    }
    addInput(value_);
}

} // namespace Tolva
