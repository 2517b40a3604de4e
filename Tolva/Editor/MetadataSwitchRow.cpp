/*
 * A row around one check box that compares its state with the one it started from and reports each
 * flip to the owner.
 */
#include "Tolva/Editor/MetadataSwitchRow.h"

#include <QCheckBox>

namespace Tolva {

MetadataSwitchRow::MetadataSwitchRow(Metadata::Field field, bool initialValue, QWidget* parent)
    : MetadataRow(std::move(field), initialValue ? QStringLiteral("true") : QStringLiteral("false"), parent),
      initialBoolValue_(initialValue), switch_(new QCheckBox(this))
{
    switch_->setChecked(initialValue);
    switch_->setAccessibleName(this->field().title);
    addInput(switch_, Qt::AlignLeft | Qt::AlignVCenter);
    setFocusProxy(switch_);
    // Connected after setChecked, so setting the initial state is not reported as a flip.
    connect(switch_, &QCheckBox::toggled, this, [this] { reportFlip(); });
}

std::optional<QString> MetadataSwitchRow::currentValue() const
{
    // The value is "1" or "0", but the initial text is "true" or "false"; the two cannot be
    // compared, so isModified uses the stored bool.
    return switch_->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

bool MetadataSwitchRow::isModified() const
{
    return switch_->isChecked() != initialBoolValue_;
}

// A disabled row also turns its switch off, as every other row does with its input.
void MetadataSwitchRow::applyEnabled(bool enabled)
{
    switch_->setEnabled(enabled);
}

} // namespace Tolva
