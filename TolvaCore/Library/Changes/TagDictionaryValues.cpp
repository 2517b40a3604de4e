/*
 * Reads the year and the lyrics out of a tag map, both through one helper that passes on text
 * values alone. An entry that is absent or unusable gives no value rather than an error.
 */
#include "TolvaCore/Library/Changes/TagDictionaryValues.h"

#include "VeskKitCore/Text/StringUtilities.h"

namespace Tolva::TagDictionaryValues {

namespace {

std::optional<QString> text(const QVariant& value)
{
    // Without this check toString would turn a number into text, so an integer 1999 would pass as
    // a year.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<qint64> releaseYear(const QVariantMap& tags)
{
    const auto year = text(tags.value(QStringLiteral("YEAR")));
    if (!year)
        return std::nullopt;
    const bool signedText = year->startsWith(QLatin1Char('+')) || year->startsWith(QLatin1Char('-'));
    // toLongLong by itself skips surrounding spaces, so " 1999" would pass. "+1999" gives 1999;
    // "-5" passes here but fails the range check below.
    if (!VeskKitCore::isDigitsOnly(signedText ? year->mid(1) : *year))
        return std::nullopt;
    bool ok = false;
    const qint64 value = year->toLongLong(&ok);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

std::optional<QString> lyrics(const QVariantMap& tags)
{
    static const QString lyricsKey = QStringLiteral("LYRICS");
    static const QString lyricsPrefix = QStringLiteral("LYRICS:");
    auto entry = tags.constFind(lyricsKey);
    if (entry == tags.constEnd()) {
        // The keys are sorted: the first key from the prefix on is the first that can begin with it.
        entry = tags.lowerBound(lyricsPrefix);
        if (entry == tags.constEnd() || !entry.key().startsWith(lyricsPrefix))
            return std::nullopt;
    }
    const auto found = text(entry.value());
    if (!found || found->isEmpty())
        return std::nullopt;
    return found;
}

} // namespace Tolva::TagDictionaryValues
