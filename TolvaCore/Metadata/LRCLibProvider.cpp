/*
 * Turns a track's title, artist, album and length into one HTTP GET, and the answer into lyrics.
 * fetchLyrics builds the address with requestURL, performs the request under the limits in
 * options_ and hands status and body to resultForReply, which uses parseSyncedLyrics for
 * time-stamped text. Those last two are static and work on a reply alone, without any network. An
 * empty optional means there was no usable answer, while a result of type none means the service
 * answered but had no lyrics to give.
 */
#include "TolvaCore/Metadata/LRCLibProvider.h"

#include "TolvaCore/Foundation/WebRequest.h"
#include "TolvaCore/Metadata/JsonFields.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>

namespace Tolva {

LRCLibProvider::LRCLibProvider(Options options) : options_(std::move(options)) {}

QUrl LRCLibProvider::requestURL(const QString& title, const QString& artist, const std::optional<QString>& album,
                                std::optional<qint64> durationSeconds) const
{
    QUrl url = options_.baseURL;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("artist_name"), artist);
    query.addQueryItem(QStringLiteral("track_name"), title);
    if (album && !album->isEmpty())
        query.addQueryItem(QStringLiteral("album_name"), *album);
    // A length of zero or less is left out of the query rather than sent as a value to match.
    if (durationSeconds && *durationSeconds > 0)
        query.addQueryItem(QStringLiteral("duration"), QString::number(*durationSeconds));
    // Encode everything that is not unreserved, so "&", "+" and "=" inside a title stay its own.
    QString encoded;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        // The title "A&B" goes out as track_name=A%26B. The keys are the ASCII literals above and
        // are appended as they are.
        encoded += key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    // Strict mode takes the string as already encoded and does not try to mend it. A query it
    // refused would make the URL invalid, which fetchLyrics checks before sending.
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

std::optional<LyricsResult> LRCLibProvider::fetchLyrics(const QString& title, const QString& artist,
                                                        const std::optional<QString>& album,
                                                        std::optional<qint64> durationSeconds)
{
    const QUrl url = requestURL(title, artist, album, durationSeconds);
    if (!url.isValid())
        return std::nullopt;
    WebRequest request;
    request.url = url;
    request.connectTimeoutMs = options_.connectTimeoutMs;
    request.requestTimeoutMs = options_.requestTimeoutMs;
    request.maximumReplyBytes = options_.maximumReplyBytes;
    const WebReply reply = performWebRequest(request);
    if (reply.error)
        return std::nullopt;
    return resultForReply(reply.httpStatus, reply.body, providerName());
}

std::optional<LyricsResult> LRCLibProvider::resultForReply(long status, const QByteArray& body, const QString& source)
{
    if (status == 404)
        return LyricsResult{std::nullopt, std::nullopt, source, LyricsType::none};
    if (status != 200)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject reply = document.object();
    std::optional<QString> plain;
    std::optional<QString> synced;
    // The first five results are discarded: those calls only let a JsonFieldError reject the whole
    // reply, even when its lyrics fields are fine.
    try {
        using namespace JsonFields;
        optionalString(reply, QStringLiteral("artistName"));
        optionalString(reply, QStringLiteral("trackName"));
        optionalString(reply, QStringLiteral("albumName"));
        optionalInteger(reply, QStringLiteral("id"));
        optionalBool(reply, QStringLiteral("instrumental"));
        plain = optionalString(reply, QStringLiteral("plainLyrics"));
        synced = optionalString(reply, QStringLiteral("syncedLyrics"));
    } catch (const JsonFields::JsonFieldError&) {
        return std::nullopt;
    }
    // Timed text wins and carries the plain text along. Synced text without one usable line falls
    // through to the plain text instead of giving an empty timed result.
    if (synced && !synced->isEmpty()) {
        TimedLyrics timed = parseSyncedLyrics(*synced);
        if (!timed.lines.empty())
            return LyricsResult{std::move(timed), plain, source, LyricsType::timed};
    }
    if (plain && !plain->isEmpty())
        return LyricsResult{std::nullopt, plain, source, LyricsType::plain};
    return LyricsResult{std::nullopt, std::nullopt, source, LyricsType::none};
}

TimedLyrics LRCLibProvider::parseSyncedLyrics(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    static const QRegularExpression stamp(QStringLiteral("\\[(\\d{2}):(\\d{2})\\.(\\d{2,3})\\](.*)"));
    TimedLyrics lyrics;
    for (const QString& line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        // The pattern is not anchored, so text before the first stamp is passed over. A tag such
        // as "[ar:Name]" has no digits in that shape and its line is dropped.
        const QRegularExpressionMatch match = stamp.match(line);
        if (!match.hasMatch())
            continue;
        bool minutesOk = false, secondsOk = false, fractionOk = false;
        const int minutes = match.captured(1).toInt(&minutesOk);
        const int seconds = match.captured(2).toInt(&secondsOk);
        const QString fractionText = match.captured(3);
        const int fraction = fractionText.toInt(&fractionOk);
        if (!minutesOk || !secondsOk || !fractionOk)
            continue;
        const QString words = match.captured(4).trimmed();
        if (words.isEmpty())
            continue;
        // Two fraction digits are hundredths and three are thousandths: "[01:02.50]" gives 60 + 2
        // + 50 / 100 = 62.5, and "[01:02.500]" gives the same.
        const double time = minutes * 60.0 + seconds + fraction / (fractionText.size() == 2 ? 100.0 : 1000.0);
        // Lines keep the order of the text; nothing here sorts them by time.
        lyrics.lines.push_back(TimedLyric{time, words});
    }
    return lyrics;
}

} // namespace Tolva
