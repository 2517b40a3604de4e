#pragma once

#include "Tolva/Editor/MetadataRow.h"

class QCheckBox;

namespace Tolva {

// The compilation flag. Every flip is told to the owner as a change of the modified state.
class MetadataSwitchRow : public MetadataRow {
    Q_OBJECT
public:
    MetadataSwitchRow(Metadata::Field field, bool initialValue, QWidget* parent = nullptr);

    std::optional<QString> currentValue() const override;
    bool isModified() const override;
    QCheckBox* theSwitch() const { return switch_; }

protected:
    void applyEnabled(bool enabled) override;

private:
    bool initialBoolValue_;
    QCheckBox* switch_;
};

} // namespace Tolva
