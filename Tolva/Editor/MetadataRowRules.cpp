/*
 * Decides, without touching a widget, which edits a number field takes, what it shows and when a
 * row counts as modified. Fields show a dash where the songs differ, while the rest of the editor
 * uses the multiple-values marker; numberShown translates one way and pairValue the other.
 */
#include "Tolva/Editor/MetadataRowRules.h"

#include "VeskKitCore/Text/StringUtilities.h"

namespace Tolva::MetadataRowRules {

namespace {

bool isPresent(const std::optional<QString>& text)
{
    return text && !VeskKitCore::isBlank(*text);
}

bool isMarker(const std::optional<QString>& text)
{
    return text && *text == Metadata::multipleValuesMarker;
}

QString markerForDash(const QString& text)
{
    return text == multipleNumbersDash ? Metadata::multipleValuesMarker : text;
}

bool acceptsGain(const QString& candidate)
{
    // Checks the characters, not the number: "", "-" and "." pass, because they occur while a gain
    // is being typed. makeSaveItems tests the finished value.
    if (candidate.size() > 7 || candidate.count(QLatin1Char('.')) > 1 || candidate.count(QLatin1Char('-')) > 1)
        return false;
    // indexOf gives -1 without a minus and 0 for a leading one, so both pass.
    if (candidate.indexOf(QLatin1Char('-')) > 0)
        return false;
    for (const QChar c : candidate)
        if (!QStringLiteral("0123456789.-").contains(c))
            return false;
    return true;
}

} // namespace

std::optional<QString> textValue(const std::optional<QString>& text)
{
    return isPresent(text) ? text : std::nullopt;
}

bool textIsModified(const std::optional<QString>& initial, const std::optional<QString>& text)
{
    // The marker counts as no text here: leaving the field blank is no change, and typing anything
    // is one.
    if (!isPresent(initial) || isMarker(initial))
        return isPresent(text);
    return !isPresent(text) || *text != *initial;
}

bool numberIsModified(const std::optional<QString>& initial, const std::optional<QString>& text)
{
    // Unlike in text rows, clearing the dash is a change.
    if (isMarker(initial))
        return !text || *text != multipleNumbersDash;
    if (isPresent(initial))
        return !text || *text != *initial;
    return isPresent(text);
}

QString numberShown(const std::optional<QString>& initial)
{
    if (isMarker(initial))
        return multipleNumbersDash;
    return initial.value_or(QString());
}

std::optional<QString> pairValue(const std::optional<QString>& number, const std::optional<QString>& count)
{
    if (!number)
        return std::nullopt;
    // "3" with a dash as count gives "3/" and the marker; an empty number with count "12" gives
    // "/12".
    QString value = markerForDash(*number);
    if (isPresent(count))
        value += QLatin1Char('/') + markerForDash(*count);
    return value;
}

InputFilter inputFilter(Metadata::Key key)
{
    return key == Metadata::Key::normalizationGainDb ? InputFilter::gain : InputFilter::digits;
}

bool acceptsEdit(InputFilter filter, const QString& text, qsizetype position, qsizetype length, const QString& replacement)
{
    if (position < 0 || length < 0 || position + length > text.size())
        return false;
    const QString candidate = QString(text).replace(position, length, replacement);
    if (filter == InputFilter::gain)
        return acceptsGain(candidate);
    // Only the replacement must be digits, so a dash can be deleted or replaced. The length is
    // that of the result: "1234" takes no fifth digit, but one of its digits can be exchanged.
    return (replacement.isEmpty() || VeskKitCore::isDigitsOnly(replacement)) && candidate.size() <= 4;
}

} // namespace Tolva::MetadataRowRules
