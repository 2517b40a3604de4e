#pragma once

#include "Tolva/Editor/MetadataRow.h"

class QLabel;

namespace Tolva {

// A technical fact of the songs (size, format, plays…): a selectable plain-text value, or a dimmed
// placeholder when there is none.
class MetadataReadOnlyRow : public MetadataRow {
    Q_OBJECT
public:
    MetadataReadOnlyRow(Metadata::Field field, const QString& text, bool isPlaceholder, QWidget* parent = nullptr);

    QLabel* valueLabel() const { return value_; }
    bool isPlaceholder() const { return placeholder_; }

private:
    QLabel* value_;
    bool placeholder_;
};

} // namespace Tolva
