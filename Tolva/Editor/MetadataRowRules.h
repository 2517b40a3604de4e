#pragma once

#include "TolvaCore/Metadata/MetadataFields.h"

#include <QString>

#include <optional>

// The value and modified rules of the editor's rows, kept apart from their widgets.
namespace Tolva::MetadataRowRules {

// Stands in number fields for songs that differ.
inline const QString multipleNumbersDash = QStringLiteral("\u2014");

// A text row's value: none for a blank text, the text as typed otherwise.
std::optional<QString> textValue(const std::optional<QString>& text);
bool textIsModified(const std::optional<QString>& initial, const std::optional<QString>& text);

// A number field against its initial number (which may be the multiple-values marker).
bool numberIsModified(const std::optional<QString>& initial, const std::optional<QString>& text);
// What a number field shows at first: the dash for the marker, nothing for none.
QString numberShown(const std::optional<QString>& initial);

// A number pair's value: "n", "n/m", the marker standing for a dash on either side, none without a number.
std::optional<QString> pairValue(const std::optional<QString>& number, const std::optional<QString>& count);

// The characters a number field takes.
enum class InputFilter {
    digits, // at most 4 digits
    gain,   // "0123456789.-", at most 7 characters, one point, one leading minus
};
InputFilter inputFilter(Metadata::Key key);
// Whether replacing [position, position + length) of `text` with `replacement` is allowed.
bool acceptsEdit(InputFilter filter, const QString& text, qsizetype position, qsizetype length, const QString& replacement);

} // namespace Tolva::MetadataRowRules
