#pragma once

#include "Tolva/Editor/MetadataRow.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Tolva {

// A single line of text: titles, names, genre, composer.
class MetadataTextFieldRow : public MetadataRow {
    Q_OBJECT
public:
    MetadataTextFieldRow(Metadata::Field field, std::optional<QString> initialTextValue, QWidget* parent = nullptr);

    std::optional<QString> currentValue() const override;
    bool isModified() const override;
    QLineEdit* textField() const { return textField_; }

protected:
    void applyEnabled(bool enabled) override;

private:
    QLineEdit* textField_;
};

// Lyrics over several lines; Return breaks the line. Its button asks the owner to look lyrics up; it
// stays usable while the row is disabled.
class MetadataLyricsRow : public MetadataRow {
    Q_OBJECT
public:
    MetadataLyricsRow(Metadata::Field field, std::optional<QString> initialTextValue, QWidget* parent = nullptr);

    std::optional<QString> currentValue() const override;
    bool isModified() const override;
    QPlainTextEdit* textView() const { return textView_; }
    QPushButton* lyricsSearchButton() const { return searchButton_; }

protected:
    void applyEnabled(bool enabled) override;

private:
    QPlainTextEdit* textView_;
    QPushButton* searchButton_;
};

// The lyrics row for the lyrics key, a text field row for any other.
MetadataRow* makeTextInputRow(const Metadata::Field& field, const std::optional<QString>& initialTextValue, QWidget* parent = nullptr);

} // namespace Tolva
