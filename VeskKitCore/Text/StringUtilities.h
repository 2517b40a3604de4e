#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace VeskKitCore {

// Empty, or made only of space characters (U+0020); tabs and line breaks count as content.
bool isBlank(const QString& text);
// Present and not blank.
bool isNotBlank(const std::optional<QString>& text);
// At least one character, and every character one of "0" to "9".
bool isDigitsOnly(const QString& text);
bool isDecimalDigit(QChar character);

} // namespace VeskKitCore
