/*
 * Turns play events and listening totals into compact JSON and back. Both decoders begin with
 * rootObject, which checks the syntax and the version, then pass the values through strict readers
 * for dates and seconds. The first value that fails ends the decoding with nullopt, so a caller
 * gets a complete result or none. The encoders and decoders share one date form, written by
 * dateText and accepted by parseDate, so the two must change together.
 */
#include "TolvaCore/History/ListeningFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace Tolva::ListeningFiles {

namespace {

// Written by both encoders. Raising it alone does not shut out older files, since rootObject
// accepts any whole number.
constexpr int formatVersion = 1;

std::optional<double> seconds(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0)
        return std::nullopt;
    return number;
}

std::optional<QDateTime> date(const QJsonValue& value)
{
    return value.isString() ? parseDate(value.toString()) : std::nullopt;
}

std::optional<QJsonObject> rootObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // Read and otherwise ignored.
    const QJsonValue version = root.value(QStringLiteral("version"));
    // 1 and 1.0 pass; 1.5, "1" and a missing version make the file unreadable.
    if (!version.isDouble() || version.toDouble() != std::trunc(version.toDouble()))
        return std::nullopt;
    return root;
}

} // namespace

QString dateText(const QDateTime& date)
{
    // Fractions are cut, not rounded: 12:00:00.900 is written as 12:00:00. The date must be valid,
    // because an invalid one would leave only the "Z", which parseDate refuses, and with it the
    // whole file.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseDate(const QString& text)
{
    // The pattern fixes the width, so that left(10) and mid(11, 8) below cut out exactly the day
    // and the time. Fractions of a second and offsets such as +02:00 are refused here.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Day and time apart, so that no local-time gap can shift the instant.
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    // The pattern only counts digits: 2024-13-40 or 25:61:00 gets this far and is stopped here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, Qt::UTC);
}

QByteArray encodeHistory(const std::vector<PlayEvent>& events, const QDateTime& lastSaved)
{
    QJsonArray list;
    // The array keeps the order of the events, and decodeHistory restores it. ListeningHistory
    // depends on that order, as it drops its oldest events from the front.
    for (const PlayEvent& event : events) {
        list.append(QJsonObject{{QStringLiteral("songIdentifier"), event.songIdentifier},
                                {QStringLiteral("timestamp"), dateText(event.timestamp)},
                                {QStringLiteral("listenDuration"), event.listenDuration},
                                {QStringLiteral("completed"), event.completed}});
    }
    const QJsonObject root{{QStringLiteral("version"), formatVersion},
                           {QStringLiteral("lastSaved"), dateText(lastSaved)},
                           {QStringLiteral("events"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<PlayEvent>> decodeHistory(const QByteArray& bytes)
{
    const auto root = rootObject(bytes);
    // lastSaved must be present and well formed, but its value is not handed back.
    if (!root || !date(root->value(QStringLiteral("lastSaved"))) || !root->value(QStringLiteral("events")).isArray())
        return std::nullopt;
    std::vector<PlayEvent> events;
    const QJsonArray list = root->value(QStringLiteral("events")).toArray();
    events.reserve(static_cast<std::size_t>(list.size()));
    for (const QJsonValue& item : list) {
        // For an item that is not an object this gives an empty object, so the lookups below are
        // harmless and the isObject() test can wait for the common condition.
        const QJsonObject object = item.toObject();
        const QJsonValue identifier = object.value(QStringLiteral("songIdentifier"));
        const auto timestamp = date(object.value(QStringLiteral("timestamp")));
        const auto duration = seconds(object.value(QStringLiteral("listenDuration")));
        const QJsonValue completed = object.value(QStringLiteral("completed"));
        if (!item.isObject() || !identifier.isString() || !timestamp || !duration || !completed.isBool())
            return std::nullopt;
        events.push_back({identifier.toString(), *timestamp, *duration, completed.toBool()});
    }
    return events;
}

QByteArray encodeTotals(const ListeningTotals& totals)
{
    QJsonObject songs;
    // QJsonObject sorts its keys, so the arbitrary order of the hash does not show in the file.
    for (auto it = totals.songStats.cbegin(); it != totals.songStats.cend(); ++it) {
        songs.insert(it.key(), QJsonObject{{QStringLiteral("totalListenTime"), it->totalListenTime},
                                           {QStringLiteral("lastUpdated"), dateText(it->lastUpdated)}});
    }
    QJsonArray days;
    for (const DailyListeningTotal& day : totals.dailyTotals) {
        days.append(QJsonObject{{QStringLiteral("date"), dateText(day.date)},
                                {QStringLiteral("totalListenTime"), day.totalListenTime}});
    }
    const QJsonObject root{{QStringLiteral("version"), formatVersion},
                           {QStringLiteral("songStats"), songs},
                           {QStringLiteral("dailyTotals"), days},
                           {QStringLiteral("allTimeListenTime"), totals.allTimeListenTime}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<ListeningTotals> decodeTotals(const QByteArray& bytes)
{
    const auto root = rootObject(bytes);
    if (!root || !root->value(QStringLiteral("songStats")).isObject() || !root->value(QStringLiteral("dailyTotals")).isArray())
        return std::nullopt;
    // The overall time is taken as stored and not summed up from the songs or days, nor compared
    // with them.
    const auto allTime = seconds(root->value(QStringLiteral("allTimeListenTime")));
    if (!allTime)
        return std::nullopt;
    ListeningTotals totals;
    totals.allTimeListenTime = *allTime;
    const QJsonObject songs = root->value(QStringLiteral("songStats")).toObject();
    for (auto it = songs.begin(); it != songs.end(); ++it) {
        const QJsonObject song = it.value().toObject();
        const auto total = seconds(song.value(QStringLiteral("totalListenTime")));
        const auto updated = date(song.value(QStringLiteral("lastUpdated")));
        if (!it.value().isObject() || !total || !updated)
            return std::nullopt;
        totals.songStats.insert(it.key(), {*total, *updated});
    }
    for (const QJsonValue& item : root->value(QStringLiteral("dailyTotals")).toArray()) {
        const QJsonObject day = item.toObject();
        const auto start = date(day.value(QStringLiteral("date")));
        const auto total = seconds(day.value(QStringLiteral("totalListenTime")));
        if (!item.isObject() || !start || !total)
            return std::nullopt;
        // Days are taken over in the order of the file without sorting, so the oldest-first order
        // of dailyTotals rests on encodeTotals having written them that way.
        totals.dailyTotals.push_back({*start, *total});
    }
    return totals;
}

} // namespace Tolva::ListeningFiles
