/*
 * Checks lists received over the bus against a bound on their count and one on the size of each
 * item, and words the refusal. The count is tested first, so an overlong list is refused without
 * reading its items, and the first oversized item ends the check.
 */
#include "Platform/Bus/BusArgumentLimits.h"

namespace Tolva::BusArgumentLimits {

namespace {

constexpr qsizetype quotedCharacters = 40;

std::optional<QString> tooMany(qsizetype count, qsizetype maxItems)
{
    if (count <= maxItems)
        return std::nullopt;
    return QStringLiteral("Too many items: %1 (at most %2).").arg(count).arg(maxItems);
}

} // namespace

QString quoted(const QString& value)
{
    if (value.size() <= quotedCharacters)
        return QStringLiteral("\u201C%1\u201D").arg(value);
    // Lengths count UTF-16 units: 40 stay whole, 41 are cut to 40 and an ellipsis.
    return QStringLiteral("\u201C%1\u2026\u201D").arg(value.left(quotedCharacters));
}

std::optional<QString> refusalForPaths(const QStringList& paths, qsizetype maxItems)
{
    if (auto refusal = tooMany(paths.size(), maxItems))
        return refusal;
    // With 4096 bytes allowed, a path of 1365 units (at most 4095 bytes) passes without being
    // converted.
    for (const QString& path : paths) {
        // UTF-8 is at most three bytes per UTF-16 unit: only a long path needs counting.
        if (path.size() * 3 > pathBytes && path.toUtf8().size() > pathBytes)
            return QStringLiteral("A path is too long (at most %1 bytes): %2").arg(pathBytes).arg(quoted(path));
    }
    return std::nullopt;
}

std::optional<QString> refusalForTexts(const QStringList& texts, qsizetype maxItems)
{
    if (auto refusal = tooMany(texts.size(), maxItems))
        return refusal;
    for (const QString& text : texts) {
        if (text.size() > textCharacters)
            return QStringLiteral("A name is too long (at most %1 characters): %2").arg(textCharacters).arg(quoted(text));
    }
    return std::nullopt;
}

} // namespace Tolva::BusArgumentLimits
