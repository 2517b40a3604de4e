#pragma once

#include "VeskKitCore/Error.h"

#include <QJsonArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// Values and a reader over one object its caller owns; no thread rule.

enum class SyncDecodingErrorCode { missingKey, wrongType };
// A document another machine sent that cannot be read; the message names the key.
using SyncDecodingError = VeskKitCore::ErrorOf<SyncDecodingErrorCode>;

// One value of a sync document as read, before the type its key needs is checked: a string, a number,
// a Boolean, or anything else (an array or an object). A null is never one: it reads as absent.
struct SyncJsonValue {
    enum class Kind { string, number, boolean, other };
    Kind kind = Kind::other;
    QString text;
    double number = 0;
    bool flag = false;

    static SyncJsonValue of(const QJsonValue& value);

    // Each throws SyncDecodingError (wrongType, naming `key`) for a value of another type.
    QString toString(const char* key) const;
    // Finite numbers only.
    double toNumber(const char* key) const;
    // Whole numbers a double holds exactly.
    qint64 toInteger(const char* key) const;
    bool toBoolean(const char* key) const;
    // A number of seconds since 2001-01-01 00:00:00 UTC.
    QDateTime toDate(const char* key) const;

    static SyncDecodingError missing(const char* key);
    static SyncDecodingError wrongType(const char* key);
};

// Reads the fields of one JSON object as the sync documents define them: unknown keys ignored, a missing
// or null optional key absent, a missing required key or a value of the wrong type a SyncDecodingError.
// Integers must be whole numbers a double holds exactly.
class SyncJsonReader {
public:
    explicit SyncJsonReader(const QJsonObject& object) : object_(object) {}

    QString string(const char* key) const;
    std::optional<QString> optionalString(const char* key) const;
    qint64 integer(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    // Finite numbers only.
    double number(const char* key) const;
    std::optional<double> optionalNumber(const char* key) const;
    bool boolean(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;
    // A date as a number of seconds since 2001-01-01 00:00:00 UTC.
    QDateTime date(const char* key) const;
    std::optional<QDateTime> optionalDate(const char* key) const;
    QJsonArray array(const char* key) const;
    // The elements of an array that must all be objects, or arrays of objects.
    std::vector<QJsonObject> objects(const char* key) const;
    std::vector<std::vector<QJsonObject>> sectionsOfObjects(const char* key) const;

private:
    QJsonValue required(const char* key) const;
    std::optional<QJsonValue> present(const char* key) const;

    const QJsonObject& object_;
};

} // namespace Tolva
