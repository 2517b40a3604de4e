#include "VeskKitCore/Text/StringUtilities.h"

#include <algorithm>

namespace VeskKitCore {

bool isBlank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

bool isNotBlank(const std::optional<QString>& text)
{
    return text && !isBlank(*text);
}

bool isDigitsOnly(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDecimalDigit);
}

bool isDecimalDigit(QChar character)
{
    // Only ASCII digits: full-width and Arabic-Indic digits are content, not numbers, here.
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

} // namespace VeskKitCore
