#pragma once

#include "Tolva/Editor/MetadataRow.h"
#include "Tolva/Editor/MetadataRowRules.h"

#include <QValidator>

class QLabel;
class QLineEdit;

namespace Tolva {

// Lets into a line edit only the edits its input filter takes, judged as the change from the field's
// last text (so the dash of differing songs can be typed over). The line edit already holds the
// candidate when it asks, so the validator keeps the text itself.
class MetadataInputValidator : public QValidator {
    Q_OBJECT
public:
    MetadataInputValidator(MetadataRowRules::InputFilter filter, QLineEdit* field);
    State validate(QString& input, int& position) const override;

private:
    MetadataRowRules::InputFilter filter_;
    QString lastText_;
};

// A year or a gain.
class MetadataNumberRow : public MetadataRow {
    Q_OBJECT
public:
    MetadataNumberRow(Metadata::Field field, std::optional<QString> initialNumber, QWidget* parent = nullptr);

    std::optional<QString> currentValue() const override;
    bool isModified() const override;
    QLineEdit* numberField() const { return numberField_; }

protected:
    void applyEnabled(bool enabled) override;

private:
    std::optional<QString> initialNumber_;
    QLineEdit* numberField_;
};

// Track or disc: a number "of" a count. The count field is on only while there is a number.
class MetadataNumberSetRow : public MetadataRow {
    Q_OBJECT
public:
    MetadataNumberSetRow(Metadata::Field field, std::optional<QString> initialNumber, std::optional<QString> initialCount,
                         QWidget* parent = nullptr);

    std::optional<QString> currentValue() const override;
    bool isModified() const override;
    QLineEdit* numberField() const { return numberField_; }
    QLineEdit* countField() const { return countField_; }

protected:
    void applyEnabled(bool enabled) override;

private:
    QLineEdit* makeField(const std::optional<QString>& initial);
    void updateCountFieldState();

    std::optional<QString> initialNumber_;
    std::optional<QString> initialCount_;
    QLineEdit* numberField_;
    QLineEdit* countField_;
};

} // namespace Tolva
