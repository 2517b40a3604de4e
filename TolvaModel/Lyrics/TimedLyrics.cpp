/*
 * Converts timed lyrics to and from their JSON form. Reading goes from bytes to document to object
 * to single lines, and throws TimedLyricsError at the first fault, so a caller gets the complete
 * lyrics or none. The key constants are shared by both directions, which keeps them in step.
 */
#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace Tolva {

namespace {

const QString kLines = QStringLiteral("lines");
const QString kTime = QStringLiteral("time");
const QString kText = QStringLiteral("text");

// Checks presence only; a key holding null counts as present and is turned down by the caller's
// type check.
QJsonValue required(const QJsonObject& object, const QString& key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        throw TimedLyricsError(TimedLyricsErrorCode::missingKey, QStringLiteral("Timed lyrics lack the key \"%1\"").arg(key));
    return *found;
}

[[noreturn]] void throwWrongType(const QString& key)
{
    throw TimedLyricsError(TimedLyricsErrorCode::wrongType, QStringLiteral("Timed lyrics key \"%1\" has the wrong type").arg(key));
}

TimedLyric lineFromJson(const QJsonValue& value)
{
    // An entry that isn't an object is reported under "lines", as it has no key of its own.
    if (!value.isObject())
        throwWrongType(kLines);
    const QJsonObject object = value.toObject();
    // Both keys are fetched before either type is checked, so a missing "text" is reported ahead
    // of a mistyped "time".
    const QJsonValue time = required(object, kTime);
    const QJsonValue text = required(object, kText);
    if (!time.isDouble())
        throwWrongType(kTime);
    if (!text.isString())
        throwWrongType(kText);
    return TimedLyric{time.toDouble(), text.toString()};
}

} // namespace

QJsonObject TimedLyrics::toJson() const
{
    QJsonArray array;
    for (const TimedLyric& line : lines)
        array.append(QJsonObject{{kTime, line.time}, {kText, line.text}});
    return QJsonObject{{kLines, array}};
}

QByteArray TimedLyrics::toJsonData() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

TimedLyrics TimedLyrics::fromJson(const QJsonObject& object)
{
    const QJsonValue linesValue = required(object, kLines);
    if (!linesValue.isArray())
        throwWrongType(kLines);
    TimedLyrics lyrics;
    const QJsonArray array = linesValue.toArray();
    lyrics.lines.reserve(array.size());
    for (const QJsonValue& value : array)
        lyrics.lines.push_back(lineFromJson(value));
    return lyrics;
}

TimedLyrics TimedLyrics::fromJsonData(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Valid JSON with another root, such as an array, also counts as notJson.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw TimedLyricsError(TimedLyricsErrorCode::notJson, QStringLiteral("Timed lyrics are not a JSON object"));
    return fromJson(document.object());
}

} // namespace Tolva
