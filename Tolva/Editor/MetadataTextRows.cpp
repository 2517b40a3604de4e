/*
 * Builds the metadata editor's two kinds of text input, a one-line field and a lyrics box with a
 * search button. Both rows hand the field and the initial value to MetadataRow, read them back
 * from it, and report a possible change whenever the text changes. MetadataRowRules turns the
 * widget's present text into a value and compares it with the initial one, so the widget is the
 * only holder of the edited text. makeTextInputRow chooses between the rows by the field's key.
 */
#include "Tolva/Editor/MetadataTextRows.h"

#include "Tolva/Editor/MetadataRowRules.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace Tolva {

namespace {

// The placeholder stands in for the marker, which is never shown.
QString placeholderFor(const Metadata::Field& field, const std::optional<QString>& initial)
{
    // An initial value of none equals no string, so it falls through to the field's own
    // placeholder.
    if (initial == Metadata::multipleValuesMarker)
        return VeskKitCore::localizedString(QStringLiteral("Metadata.MultipleValues"), QStringLiteral("Metadata"));
    return field.placeholder;
}

QString shownText(const std::optional<QString>& initial)
{
    // The marker becomes empty text here, which lets the placeholder show through and keeps the
    // marker out of the editable text.
    return initial && *initial != Metadata::multipleValuesMarker ? *initial : QString();
}

} // namespace

MetadataTextFieldRow::MetadataTextFieldRow(Metadata::Field field, std::optional<QString> initialTextValue, QWidget* parent)
    : MetadataRow(std::move(field), std::move(initialTextValue), parent), textField_(new QLineEdit(this))
{
    // The parameter `field` was moved into the base class and hides the accessor of the same name,
    // so `this->` is needed to read the stored field.
    textField_->setPlaceholderText(placeholderFor(this->field(), this->initialTextValue()));
    textField_->setText(shownText(this->initialTextValue()));
    textField_->setAccessibleName(this->field().title);
    addTextInput(textField_);
    setFocusProxy(textField_);
    // Connected after the initial text is set, so filling the field does not trigger this report.
    connect(textField_, &QLineEdit::textChanged, this, [this] { reportModifiedState(); });
}

std::optional<QString> MetadataTextFieldRow::currentValue() const
{
    return MetadataRowRules::textValue(textField_->text());
}

bool MetadataTextFieldRow::isModified() const
{
    return MetadataRowRules::textIsModified(initialTextValue(), textField_->text());
}

void MetadataTextFieldRow::applyEnabled(bool enabled)
{
    textField_->setEnabled(enabled);
}

MetadataLyricsRow::MetadataLyricsRow(Metadata::Field field, std::optional<QString> initialTextValue, QWidget* parent)
    : MetadataRow(std::move(field), std::move(initialTextValue), parent), textView_(new QPlainTextEdit(this)),
      searchButton_(new QPushButton(VeskKitCore::localizedString(QStringLiteral("Lyrics.Get"), QStringLiteral("PlayerView")), this))
{
    textView_->setPlaceholderText(placeholderFor(this->field(), this->initialTextValue()));
    textView_->setPlainText(shownText(this->initialTextValue()));
    // Tab moves on to the next control instead of putting a tab character into the lyrics.
    textView_->setTabChangesFocus(true);
    textView_->setMinimumHeight(200);
    textView_->setAccessibleName(this->field().title);
    addTextInput(textView_);
    searchButton_->setObjectName(QStringLiteral("lyricsSearch"));
    addInput(searchButton_, Qt::AlignLeft);
    setFocusProxy(textView_);
    connect(textView_, &QPlainTextEdit::textChanged, this, [this] { reportModifiedState(); });
}

std::optional<QString> MetadataLyricsRow::currentValue() const
{
    return MetadataRowRules::textValue(textView_->toPlainText());
}

bool MetadataLyricsRow::isModified() const
{
    return MetadataRowRules::textIsModified(initialTextValue(), textView_->toPlainText());
}

void MetadataLyricsRow::applyEnabled(bool enabled)
{
    // Read-only rather than disabled: the lyrics can still be scrolled and selected while they
    // cannot be edited.
    textView_->setReadOnly(!enabled);
}

MetadataRow* makeTextInputRow(const Metadata::Field& field, const std::optional<QString>& initialTextValue, QWidget* parent)
{
    if (field.key == Metadata::Key::lyrics)
        return new MetadataLyricsRow(field, initialTextValue, parent);
    return new MetadataTextFieldRow(field, initialTextValue, parent);
}

} // namespace Tolva
