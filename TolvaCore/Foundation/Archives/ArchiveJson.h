#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// An archived object's keys are its property names: TOLVA_ARCHIVE_KEY(title) declares the key "title".
#define TOLVA_ARCHIVE_KEY(name) const QString name = QStringLiteral(#name);

// Reading and writing the JSON forms of archived objects. A value of the wrong type reads as missing,
// as a keyed archive's typed read would; absent optionals are written as no key at all.
namespace Tolva::ArchiveJson {

std::optional<QString> string(const QJsonObject& object, const QString& key);
// An integral number (within 64 bits); anything else, also 1.5, reads as missing.
std::optional<qint64> integer(const QJsonObject& object, const QString& key);
// An integral number within the range of int.
std::optional<int> int32(const QJsonObject& object, const QString& key);
std::optional<double> number(const QJsonObject& object, const QString& key);
// A number within the range of float.
std::optional<float> float32(const QJsonObject& object, const QString& key);
std::optional<bool> boolean(const QJsonObject& object, const QString& key);
// ISO 8601 text with milliseconds, in UTC.
std::optional<QDateTime> date(const QJsonObject& object, const QString& key);
QJsonValue dateValue(const QDateTime& date);

template <typename T>
void insertOptional(QJsonObject& object, const QString& key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}

} // namespace Tolva::ArchiveJson
