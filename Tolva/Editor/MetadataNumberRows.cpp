/*
 * Provides the rows for a single number and for a number with a count, and the validator that
 * guards their typing. The validator rebuilds each edit by comparing the proposed text with the
 * last accepted one and lets the row rules judge the difference. The rows keep their initial
 * values and compare the field texts with them to tell whether they are modified.
 */
#include "Tolva/Editor/MetadataNumberRows.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace Tolva {

namespace Rules = MetadataRowRules;

MetadataInputValidator::MetadataInputValidator(Rules::InputFilter filter, QLineEdit* field)
    : QValidator(field), filter_(filter), lastText_(field->text())
{
    // textChanged also fires for texts set by code, which textEdited does not, so the remembered
    // text cannot fall behind the field.
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { lastText_ = text; });
}

// Finds the edit as the part between the common start and the common end. From "2019" to "2119"
// the prefix is 1 and the suffix 2, so one character at position 1 is replaced by "1".
QValidator::State MetadataInputValidator::validate(QString& input, int&) const
{
    const QString& before = lastText_;
    const qsizetype shorter = std::min(before.size(), input.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == input[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // Stopping at shorter - prefix keeps the two ends from overlapping. From "11" to "111" the
    // prefix takes 2 and the suffix 0, which leaves an insertion of "1" at the end.
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == input[input.size() - 1 - suffix])
        ++suffix;
    const QString replacement = input.mid(prefix, input.size() - prefix - suffix);
    // Invalid makes the line edit refuse the change; Intermediate would let it through.
    return Rules::acceptsEdit(filter_, before, prefix, before.size() - prefix - suffix, replacement) ? Acceptable : Invalid;
}

MetadataNumberRow::MetadataNumberRow(Metadata::Field field, std::optional<QString> initialNumber, QWidget* parent)
    : MetadataRow(std::move(field), std::nullopt, parent), initialNumber_(std::move(initialNumber)),
      numberField_(new QLineEdit(this))
{
    // The parameter has been moved into the base class, so the field is read back through
    // this->field() from here on.
    numberField_->setPlaceholderText(this->field().placeholder);
    // Set before the validator is installed, so the initial text is not filtered and becomes the
    // validator's first remembered text.
    numberField_->setText(Rules::numberShown(initialNumber_));
    numberField_->setValidator(new MetadataInputValidator(Rules::inputFilter(this->field().key), numberField_));
    numberField_->setFixedWidth(60);
    numberField_->setAccessibleName(this->field().title);
    addTextInput(numberField_, Qt::AlignLeft);
    setFocusProxy(numberField_);
    // Connected after the initial text is set, so filling the field reports no change.
    connect(numberField_, &QLineEdit::textChanged, this, [this] { reportModifiedState(); });
}

std::optional<QString> MetadataNumberRow::currentValue() const
{
    // An emptied field gives an empty string, not nullopt.
    return numberField_->text();
}

bool MetadataNumberRow::isModified() const
{
    return Rules::numberIsModified(initialNumber_, numberField_->text());
}

void MetadataNumberRow::applyEnabled(bool enabled)
{
    numberField_->setEnabled(enabled);
}

// makeField runs in the initializer list and reads the initial values, so these must stay declared
// before the two fields.
MetadataNumberSetRow::MetadataNumberSetRow(Metadata::Field field, std::optional<QString> initialNumber,
                                           std::optional<QString> initialCount, QWidget* parent)
    : MetadataRow(std::move(field), std::nullopt, parent), initialNumber_(std::move(initialNumber)),
      initialCount_(std::move(initialCount)), numberField_(makeField(initialNumber_)), countField_(makeField(initialCount_))
{
    auto* ofLabel = new QLabel(VeskKitCore::localizedString(QStringLiteral("of")), this);
    auto* pair = new QWidget(this);
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(numberField_);
    layout->addWidget(ofLabel);
    layout->addWidget(countField_);
    layout->addStretch(1);
    numberField_->setAccessibleName(this->field().title);
    countField_->setAccessibleName(this->field().title + QLatin1Char(' ') + ofLabel->text());
    addInput(pair);
    // This class declares no eventFilter of its own, so the inherited one receives the events of
    // both fields.
    numberField_->installEventFilter(this);
    countField_->installEventFilter(this);
    setFocusProxy(numberField_);
    connect(numberField_, &QLineEdit::textChanged, this, [this] {
        updateCountFieldState();
        reportModifiedState();
    });
    connect(countField_, &QLineEdit::textChanged, this, [this] { reportModifiedState(); });
    // The initial text was set before the connection existed, so the count's state is worked out
    // once by hand.
    updateCountFieldState();
}

QLineEdit* MetadataNumberSetRow::makeField(const std::optional<QString>& initial)
{
    auto* field = new QLineEdit(this);
    field->setPlaceholderText(QStringLiteral("0"));
    field->setAlignment(Qt::AlignCenter);
    field->setText(Rules::numberShown(initial));
    field->setValidator(new MetadataInputValidator(Rules::InputFilter::digits, field));
    field->setFixedWidth(44);
    return field;
}

std::optional<QString> MetadataNumberSetRow::currentValue() const
{
    return Rules::pairValue(numberField_->text(), countField_->text());
}

// A change in either half marks the whole row, as both are handed over as one value.
bool MetadataNumberSetRow::isModified() const
{
    return Rules::numberIsModified(initialNumber_, numberField_->text())
        || Rules::numberIsModified(initialCount_, countField_->text());
}

void MetadataNumberSetRow::applyEnabled(bool enabled)
{
    numberField_->setEnabled(enabled);
    countField_->setEnabled(enabled);
    // Enabling the row has just switched the count on, which is wrong while the number is empty,
    // so its state is worked out again.
    if (enabled)
        updateCountFieldState();
}

void MetadataNumberSetRow::updateCountFieldState()
{
    // The count keeps its text while it is off.
    countField_->setEnabled(isEnabled() && !numberField_->text().isEmpty());
}

} // namespace Tolva
