/*
 * Converts the widget's now-playing record and its queued button presses to and from compact JSON.
 * Dates pass through widgetSeconds() and widgetDate() as seconds from one fixed reference date,
 * and numbers read from JSON are checked before they become dates. save() puts the encoded record
 * into the shared store; presses are only encoded and decoded here, and their age is judged
 * against a time the caller passes in.
 */
#include "TolvaCore/Playback/Widget/WidgetRecords.h"

#include "VeskKitCore/Defaults/DefaultsStore.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace Tolva {

namespace {
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

// The names must stay the same as those in rawValue(), or a command written by writeAll() would
// spoil its array in readAll().
std::optional<WidgetCommandType> commandType(const QString& raw)
{
    if (raw == QLatin1String("playPause"))
        return WidgetCommandType::playPause;
    if (raw == QLatin1String("previous"))
        return WidgetCommandType::previous;
    if (raw == QLatin1String("next"))
        return WidgetCommandType::next;
    return std::nullopt;
}

// Within some three thousand years of 2001: any date a button press or a record can carry.
bool isUsableSeconds(const QJsonValue& value)
{
    return value.isDouble() && std::isfinite(value.toDouble()) && std::fabs(value.toDouble()) < 1.0e11;
}

QString rawValue(WidgetCommandType type)
{
    switch (type) {
    case WidgetCommandType::playPause: return QStringLiteral("playPause");
    case WidgetCommandType::previous: return QStringLiteral("previous");
    case WidgetCommandType::next: break;
    }
    return QStringLiteral("next");
}
} // namespace

double widgetSeconds(const QDateTime& date) { return double(referenceDate().msecsTo(date)) / 1000.0; }
// Rounds instead of truncating: 1.001 * 1000 comes out just below 1001 in binary floating point,
// and a plain cast would lose a millisecond.
QDateTime widgetDate(double seconds) { return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000))); }

QByteArray NowPlayingWidgetInfo::toJson() const
{
    QJsonObject object{{QStringLiteral("isPlaying"), isPlaying}, {QStringLiteral("lastUpdated"), widgetSeconds(lastUpdated)}};
    // Absent texts are left out of the object, not written as null; fromJson() reads a missing key
    // as absent.
    if (songTitle)
        object.insert(QStringLiteral("songTitle"), *songTitle);
    if (artistName)
        object.insert(QStringLiteral("artistName"), *artistName);
    if (albumTitle)
        object.insert(QStringLiteral("albumTitle"), *albumTitle);
    if (artworkData)
        object.insert(QStringLiteral("artworkData"), QString::fromLatin1(artworkData->toBase64()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<NowPlayingWidgetInfo> NowPlayingWidgetInfo::fromJson(const QByteArray& json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // Malformed JSON gives an empty object and ends here too, since isPlaying is then not a
    // boolean.
    if (!object.value(QStringLiteral("isPlaying")).isBool() || !isUsableSeconds(object.value(QStringLiteral("lastUpdated"))))
        return std::nullopt;
    NowPlayingWidgetInfo info;
    info.isPlaying = object.value(QStringLiteral("isPlaying")).toBool();
    info.lastUpdated = widgetDate(object.value(QStringLiteral("lastUpdated")).toDouble());
    auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        // A text of the wrong type counts as absent and does not reject the record.
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    info.songTitle = text("songTitle");
    info.artistName = text("artistName");
    info.albumTitle = text("albumTitle");
    if (auto art = text("artworkData"))
        info.artworkData = QByteArray::fromBase64(art->toLatin1());
    return info;
}

void NowPlayingWidgetInfo::save() const
{
    VeskKitCore::DefaultsStore::appGroup().setObject(QStringLiteral("NowPlayingInfo"), toJson());
    qCDebug(Log::playback).noquote() << QStringLiteral("[NowPlayingWidget] Saved: ") + songTitle.value_or(QStringLiteral("nil"))
                           + QStringLiteral(" by ") + artistName.value_or(QStringLiteral("nil"))
                           + QStringLiteral(", playing: ") + (isPlaying ? QStringLiteral("true") : QStringLiteral("false"));
}

bool WidgetCommand::isExpired(const QDateTime& now) const
{
    // A press exactly 5.000 s old is still fresh, one of 5.001 s is expired; a future timestamp
    // gives a negative age.
    return double(timestamp.msecsTo(now)) / 1000.0 > maxAge;
}

std::vector<WidgetCommand> WidgetCommand::readAll(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        return {};
    std::vector<WidgetCommand> commands;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        const auto type = commandType(object.value(QStringLiteral("type")).toString());
        const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
        // toObject() turns a non-object into an empty object, so the lookups above can run before
        // this test.
        if (!element.isObject() || !type || !isUsableSeconds(timestamp))
            return {};
        commands.push_back(WidgetCommand{*type, widgetDate(timestamp.toDouble())});
    }
    return commands;
}

QByteArray WidgetCommand::writeAll(const std::vector<WidgetCommand>& commands)
{
    QJsonArray array;
    for (const auto& command : commands)
        array.append(QJsonObject{{QStringLiteral("type"), rawValue(command.type)},
                                 {QStringLiteral("timestamp"), widgetSeconds(command.timestamp)}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace Tolva
