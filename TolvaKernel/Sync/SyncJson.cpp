#include "TolvaKernel/Sync/SyncJson.h"

#include "VeskKitCore/ReferenceDate.h"

#include <cmath>

namespace Tolva {

namespace {

// 2^53: past it a double no longer holds every whole number.
constexpr double exactIntegerLimit = 9007199254740992.0;

SyncDecodingError wrongType(const char* key)
{
    return SyncDecodingError(SyncDecodingErrorCode::wrongType,
                             QStringLiteral("The value of \"%1\" has the wrong type").arg(QLatin1String(key)));
}

QString asString(const QJsonValue& value, const char* key)
{
    if (!value.isString())
        throw wrongType(key);
    return value.toString();
}

double asNumber(const QJsonValue& value, const char* key)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw wrongType(key);
    return value.toDouble();
}

qint64 asInteger(const QJsonValue& value, const char* key)
{
    const double number = asNumber(value, key);
    if (number != std::trunc(number) || std::fabs(number) > exactIntegerLimit)
        throw wrongType(key);
    return static_cast<qint64>(number);
}

bool asBoolean(const QJsonValue& value, const char* key)
{
    if (!value.isBool())
        throw wrongType(key);
    return value.toBool();
}

QDateTime asDate(const QJsonValue& value, const char* key)
{
    const auto date = VeskKitCore::dateFromReferenceSeconds(asNumber(value, key));
    if (!date)
        throw wrongType(key);
    return *date;
}

std::vector<QJsonObject> asObjects(const QJsonValue& value, const char* key)
{
    if (!value.isArray())
        throw wrongType(key);
    const QJsonArray array = value.toArray();
    std::vector<QJsonObject> objects;
    objects.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            throw wrongType(key);
        objects.push_back(element.toObject());
    }
    return objects;
}

} // namespace

QJsonValue SyncJsonReader::required(const char* key) const
{
    if (const auto value = present(key))
        return *value;
    throw SyncDecodingError(SyncDecodingErrorCode::missingKey,
                            QStringLiteral("The key \"%1\" is missing").arg(QLatin1String(key)));
}

std::optional<QJsonValue> SyncJsonReader::present(const char* key) const
{
    const QJsonValue value = object_.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QString SyncJsonReader::string(const char* key) const
{
    return asString(required(key), key);
}

std::optional<QString> SyncJsonReader::optionalString(const char* key) const
{
    const auto value = present(key);
    return value ? std::optional(asString(*value, key)) : std::nullopt;
}

qint64 SyncJsonReader::integer(const char* key) const
{
    return asInteger(required(key), key);
}

std::optional<qint64> SyncJsonReader::optionalInteger(const char* key) const
{
    const auto value = present(key);
    return value ? std::optional(asInteger(*value, key)) : std::nullopt;
}

double SyncJsonReader::number(const char* key) const
{
    return asNumber(required(key), key);
}

std::optional<double> SyncJsonReader::optionalNumber(const char* key) const
{
    const auto value = present(key);
    return value ? std::optional(asNumber(*value, key)) : std::nullopt;
}

bool SyncJsonReader::boolean(const char* key) const
{
    return asBoolean(required(key), key);
}

std::optional<bool> SyncJsonReader::optionalBoolean(const char* key) const
{
    const auto value = present(key);
    return value ? std::optional(asBoolean(*value, key)) : std::nullopt;
}

QDateTime SyncJsonReader::date(const char* key) const
{
    return asDate(required(key), key);
}

std::optional<QDateTime> SyncJsonReader::optionalDate(const char* key) const
{
    const auto value = present(key);
    return value ? std::optional(asDate(*value, key)) : std::nullopt;
}

std::vector<QJsonObject> SyncJsonReader::objects(const char* key) const
{
    return asObjects(required(key), key);
}

std::vector<std::vector<QJsonObject>> SyncJsonReader::sectionsOfObjects(const char* key) const
{
    const QJsonArray sections = array(key);
    std::vector<std::vector<QJsonObject>> result;
    result.reserve(static_cast<std::size_t>(sections.size()));
    for (const QJsonValue& section : sections)
        result.push_back(asObjects(section, key));
    return result;
}

QJsonArray SyncJsonReader::array(const char* key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        throw wrongType(key);
    return value.toArray();
}

} // namespace Tolva
