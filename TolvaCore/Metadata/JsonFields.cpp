/*
 * Reads and writes typed JSON members with one rule for absence and one for type errors. Each
 * optional reader gets its value through member, which turns missing and null into nullopt, then
 * checks the type before converting, since Qt's own conversions would quietly return a default.
 * The required readers call the optional ones and turn absence into an error.
 */
#include "TolvaCore/Metadata/JsonFields.h"

#include <QJsonValue>
#include <QVariant>

#include <cmath>

namespace Tolva::JsonFields {

namespace {

std::optional<QJsonValue> member(const QJsonObject& object, const QString& key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd() || found->isNull())
        return std::nullopt;
    return *found;
}

// Marked noreturn because callers go straight on to convert the value after calling it.
[[noreturn]] void wrongType(const QString& key)
{
    throw JsonFieldError{JsonFieldErrorCode::wrongType, key};
}

template <typename T>
T required(const std::optional<T>& value, const QString& key)
{
    if (!value)
        throw JsonFieldError{JsonFieldErrorCode::missingKey, key};
    return *value;
}

} // namespace

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const auto value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        wrongType(key);
    return value->toString();
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key)
{
    const auto value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        wrongType(key);
    // Integers the parser kept exactly come back as 64-bit integers; an integral double is accepted
    // when it lies within range.
    const QVariant variant = value->toVariant();
    // This path keeps large integers exact: 9007199254740993 would become 9007199254740992 as a
    // double.
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value->toDouble();
    // 3.0 passes and 3.5 does not. The upper bound is exclusive because 2^63 is a valid double but
    // one past the largest qint64, while -2^63 fits; infinities fail the range test.
    if (std::trunc(number) != number || !(number >= -9.2233720368547758e18 && number < 9.2233720368547758e18))
        wrongType(key);
    return static_cast<qint64>(number);
}

std::optional<double> optionalNumber(const QJsonObject& object, const QString& key)
{
    const auto value = member(object, key);
    if (!value)
        return std::nullopt;
    // Non-finite numbers have no JSON form to write back; a document holding one is not ours.
    if (!value->isDouble() || !std::isfinite(value->toDouble()))
        wrongType(key);
    return value->toDouble();
}

std::optional<bool> optionalBool(const QJsonObject& object, const QString& key)
{
    const auto value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        wrongType(key);
    return value->toBool();
}

QString requiredString(const QJsonObject& object, const QString& key)
{
    // A wrong type has already thrown inside the optional reader, so only a missing or null member
    // becomes missingKey.
    return required(optionalString(object, key), key);
}

qint64 requiredInteger(const QJsonObject& object, const QString& key)
{
    return required(optionalInteger(object, key), key);
}

double requiredNumber(const QJsonObject& object, const QString& key)
{
    return required(optionalNumber(object, key), key);
}

bool requiredBool(const QJsonObject& object, const QString& key)
{
    return required(optionalBool(object, key), key);
}

// An absent value leaves the object as it is, including a member already under that key; a present
// but empty string is written.
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(key, *value);
}

void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<double>& value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace Tolva::JsonFields
