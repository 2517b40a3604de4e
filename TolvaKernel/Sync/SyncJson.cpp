#include "TolvaKernel/Sync/SyncJson.h"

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

QJsonArray SyncJsonReader::array(const char* key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        throw wrongType(key);
    return value.toArray();
}

} // namespace Tolva
