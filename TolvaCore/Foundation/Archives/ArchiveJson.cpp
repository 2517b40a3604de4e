/*
 * Reads typed values out of JSON objects without converting between types, and returns nothing
 * when a value does not fit. The narrower number readers build on the wider ones, so int32 passes
 * through integer and number and takes over their checks. Dates travel as text and are brought to
 * UTC in both directions.
 */
#include "TolvaCore/Foundation/Archives/ArchiveJson.h"

#include <cmath>
#include <limits>

namespace Tolva::ArchiveJson {

std::optional<QString> string(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<qint64> integer(const QJsonObject& object, const QString& key)
{
    const auto value = number(object, key);
    // 2^63 itself is not representable, hence the strict upper bound.
    constexpr double limit = 9223372036854775808.0;
    // Truncation leaves whole numbers unchanged: 3.0 passes as 3, while 1.5 becomes 1 and is
    // refused. The range must be checked before the cast, which is undefined for values outside
    // it.
    if (!value || std::trunc(*value) != *value || *value < -limit || *value >= limit)
        return std::nullopt;
    return static_cast<qint64>(*value);
}

std::optional<int> int32(const QJsonObject& object, const QString& key)
{
    const auto value = integer(object, key);
    // For example 2147483648 fits in 64 bits but reads as missing here.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<float> float32(const QJsonObject& object, const QString& key)
{
    const auto value = number(object, key);
    // Beyond float's range the value would become infinite, which JSON cannot write back.
    if (!value || std::abs(*value) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<double> number(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

std::optional<bool> boolean(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<QDateTime> date(const QJsonObject& object, const QString& key)
{
    const auto text = string(object, key);
    if (!text)
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Text with an offset is converted: "2024-05-01T12:00:00+02:00" becomes 10:00 UTC.
    return parsed.toUTC();
}

QJsonValue dateValue(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace Tolva::ArchiveJson
