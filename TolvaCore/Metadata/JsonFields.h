#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Typed reads of JSON members for the metadata records. A member that is missing or null is absent; a
// required one that is absent, or any member of the wrong type, throws JsonFieldError.
namespace Tolva::JsonFields {

enum class JsonFieldErrorCode { missingKey, wrongType };
struct JsonFieldError {
    JsonFieldErrorCode code;
    QString key;
};

std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key);
std::optional<double> optionalNumber(const QJsonObject& object, const QString& key);
std::optional<bool> optionalBool(const QJsonObject& object, const QString& key);

QString requiredString(const QJsonObject& object, const QString& key);
qint64 requiredInteger(const QJsonObject& object, const QString& key);
double requiredNumber(const QJsonObject& object, const QString& key);
bool requiredBool(const QJsonObject& object, const QString& key);

// Writes the value when present, else nothing.
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<QString>& value);
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<qint64>& value);
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<double>& value);

} // namespace Tolva::JsonFields
