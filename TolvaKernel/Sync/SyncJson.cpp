/*
 * Reads typed fields out of JSON objects and reports a missing key or a wrong type as a
 * SyncDecodingError naming the key. SyncJsonReader looks the key up, SyncJsonValue::of sorts the
 * value by kind, and the value's accessors check kind and range before handing it out. Required
 * fields go through required(), optional ones through present(), so both share the same type
 * checks. The reader keeps a reference to its object, which must outlive it.
 */
#include "TolvaKernel/Sync/SyncJson.h"

#include "VeskKitCore/ReferenceDate.h"

#include <cmath>

namespace Tolva {

namespace {

// 2^53: past it a double no longer holds every whole number.
constexpr double exactIntegerLimit = 9007199254740992.0;

// The key serves the error message alone. One element that is not an object rejects the whole
// array; an empty array gives an empty vector.
std::vector<QJsonObject> asObjects(const QJsonValue& value, const char* key)
{
    if (!value.isArray())
        throw SyncJsonValue::wrongType(key);
    const QJsonArray array = value.toArray();
    std::vector<QJsonObject> objects;
    objects.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            throw SyncJsonValue::wrongType(key);
        objects.push_back(element.toObject());
    }
    return objects;
}

} // namespace

SyncJsonValue SyncJsonValue::of(const QJsonValue& value)
{
    // Arrays, objects, null and undefined all fall to the default and become Kind::other, which
    // each typed accessor refuses.
    switch (value.type()) {
    case QJsonValue::String: return {.kind = Kind::string, .text = value.toString()};
    case QJsonValue::Double: return {.kind = Kind::number, .text = {}, .number = value.toDouble()};
    case QJsonValue::Bool: return {.kind = Kind::boolean, .text = {}, .number = 0, .flag = value.toBool()};
    default: return {};
    }
}

QString SyncJsonValue::toString(const char* key) const
{
    if (kind != Kind::string)
        throw wrongType(key);
    return text;
}

double SyncJsonValue::toNumber(const char* key) const
{
    // toInteger() and toDate() read through this check, so neither has to deal with NaN or
    // infinity itself.
    if (kind != Kind::number || !std::isfinite(number))
        throw wrongType(key);
    return number;
}

qint64 SyncJsonValue::toInteger(const char* key) const
{
    const double whole = toNumber(key);
    // 3.0 passes and 3.5 does not. The limit itself is accepted, on both signs. The range test
    // must come before the cast, because converting a double that does not fit qint64 is undefined
    // behaviour.
    if (whole != std::trunc(whole) || std::fabs(whole) > exactIntegerLimit)
        throw wrongType(key);
    return static_cast<qint64>(whole);
}

bool SyncJsonValue::toBoolean(const char* key) const
{
    if (kind != Kind::boolean)
        throw wrongType(key);
    return flag;
}

QDateTime SyncJsonValue::toDate(const char* key) const
{
    // A finite number can still yield no date; that is reported as a wrong type too.
    const auto date = VeskKitCore::dateFromReferenceSeconds(toNumber(key));
    if (!date)
        throw wrongType(key);
    return *date;
}

// Builds the error and returns it; the caller has to throw it.
SyncDecodingError SyncJsonValue::missing(const char* key)
{
    return SyncDecodingError(SyncDecodingErrorCode::missingKey,
                             QStringLiteral("The key \"%1\" is missing").arg(QLatin1String(key)));
}

SyncDecodingError SyncJsonValue::wrongType(const char* key)
{
    return SyncDecodingError(SyncDecodingErrorCode::wrongType,
                             QStringLiteral("The value of \"%1\" has the wrong type").arg(QLatin1String(key)));
}

QJsonValue SyncJsonReader::required(const char* key) const
{
    if (const auto value = present(key))
        return *value;
    throw SyncJsonValue::missing(key);
}

// The one place where null and a missing key are made the same, for required and optional fields
// alike.
std::optional<QJsonValue> SyncJsonReader::present(const char* key) const
{
    const QJsonValue value = object_.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QString SyncJsonReader::string(const char* key) const
{
    return SyncJsonValue::of(required(key)).toString(key);
}

std::optional<QString> SyncJsonReader::optionalString(const char* key) const
{
    const auto value = present(key);
    // Optional covers absence alone: a value that is there with another type still throws instead
    // of reading as absent.
    return value ? std::optional(SyncJsonValue::of(*value).toString(key)) : std::nullopt;
}

qint64 SyncJsonReader::integer(const char* key) const
{
    return SyncJsonValue::of(required(key)).toInteger(key);
}

std::optional<qint64> SyncJsonReader::optionalInteger(const char* key) const
{
    const auto value = present(key);
    return value ? std::optional(SyncJsonValue::of(*value).toInteger(key)) : std::nullopt;
}

double SyncJsonReader::number(const char* key) const
{
    return SyncJsonValue::of(required(key)).toNumber(key);
}

std::optional<double> SyncJsonReader::optionalNumber(const char* key) const
{
    const auto value = present(key);
    return value ? std::optional(SyncJsonValue::of(*value).toNumber(key)) : std::nullopt;
}

bool SyncJsonReader::boolean(const char* key) const
{
    return SyncJsonValue::of(required(key)).toBoolean(key);
}

std::optional<bool> SyncJsonReader::optionalBoolean(const char* key) const
{
    const auto value = present(key);
    return value ? std::optional(SyncJsonValue::of(*value).toBoolean(key)) : std::nullopt;
}

QDateTime SyncJsonReader::date(const char* key) const
{
    return SyncJsonValue::of(required(key)).toDate(key);
}

std::optional<QDateTime> SyncJsonReader::optionalDate(const char* key) const
{
    const auto value = present(key);
    return value ? std::optional(SyncJsonValue::of(*value).toDate(key)) : std::nullopt;
}

std::vector<QJsonObject> SyncJsonReader::objects(const char* key) const
{
    // A null or missing array throws missingKey before its elements are looked at.
    return asObjects(required(key), key);
}

std::vector<std::vector<QJsonObject>> SyncJsonReader::sectionsOfObjects(const char* key) const
{
    const QJsonArray sections = array(key);
    std::vector<std::vector<QJsonObject>> result;
    result.reserve(static_cast<std::size_t>(sections.size()));
    // Each section must itself be an array of objects. Errors inside a section name the outer key,
    // as sections have none of their own. Empty sections are kept, so positions in the result
    // equal those in the document.
    for (const QJsonValue& section : sections)
        result.push_back(asObjects(section, key));
    return result;
}

// Checks the container alone; the types of the elements are left to the caller.
QJsonArray SyncJsonReader::array(const char* key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        throw SyncJsonValue::wrongType(key);
    return value.toArray();
}

} // namespace Tolva
