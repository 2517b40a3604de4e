#pragma once

#include "Tolva/Plugin/BridgeCallables.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <limits>
#include <optional>

// Reading what the program hands over: a value of another type than the one asked for counts as absent,
// never as an error.
namespace TolvaBridge {

inline std::optional<QString> stringAt(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

inline std::optional<bool> boolAt(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

inline bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

inline std::optional<double> numberAt(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isNumber(value))
        return std::nullopt;
    return value.toDouble();
}

// An integer exactly: a whole number of an integer type, or a floating value with no fraction.
inline std::optional<qint64> integerOf(const QVariant& value)
{
    if (!isNumber(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        if (!(number >= -9.2e18 && number <= 9.2e18) || number != static_cast<double>(static_cast<qint64>(number)))
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value.toLongLong();
}

// A list whose every element is a dictionary; anything else counts as absent.
inline std::optional<QList<QVariantMap>> mapsOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QVariantMap> maps;
    const QVariantList list = value.toList();
    maps.reserve(list.size());
    for (const QVariant& element : list) {
        if (element.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        maps.append(element.toMap());
    }
    return maps;
}

// A handler of exactly the named type, or none.
template <typename Handler>
std::optional<Handler> handlerOf(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<Handler>())
        return std::nullopt;
    Handler handler = value.value<Handler>();
    if (!handler.run)
        return std::nullopt;
    return handler;
}

} // namespace TolvaBridge
