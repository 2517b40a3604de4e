/*
 * Builds signed, escaped requests for the web service and turns its XML and JSON answers into
 * values a caller can act on. A parameter set is filled first, then signed by signedParameters,
 * and only then escaped by formBody or withQuery: the signature covers the raw text, and a
 * parameter added after signing would not be covered. On the way back, readReply sorts an answer
 * by whether a retry makes sense, while readSession and readToken give a value or nothing. The
 * functions share no state.
 */
#include "TolvaCore/Scrobbling/LastFmProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <openssl/evp.h>

#include <memory>

namespace Tolva::Scrobbling {
namespace {

QByteArray escaped(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

// Gives an empty array when OpenSSL cannot create or run the digest, which makes the signature
// empty too. The checks stop at the first failure, so a null context is never used.
QByteArray md5Hex(const QByteArray& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1
        || EVP_DigestUpdate(context.get(), data.constData(), static_cast<size_t>(data.size())) != 1
        || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    // The buffer fits the largest digest; MD5 fills 16 bytes of it, which become 32 digits.
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex();
}

bool isTemporaryCode(int code)
{
    return code == 11 || code == 16 || code == 29;
}

} // namespace

QString signature(const Parameters& parameters, const QString& secret)
{
    // Names and values are joined without separators: a=1 and b=2 with the secret "s" give
    // "a1b2s".
    QByteArray text;
    for (const auto& [name, value] : parameters) {
        // Neither name enters the signed text, so signing a set again gives the same result.
        if (name == QLatin1String("api_sig") || name == QLatin1String("format"))
            continue;
        text += name.toUtf8();
        text += value.toUtf8();
    }
    text += secret.toUtf8();
    return QString::fromLatin1(md5Hex(text));
}

Parameters signedParameters(Parameters parameters, const QString& secret)
{
    parameters.erase(QStringLiteral("api_sig"));
    const QString sig = signature(parameters, secret);
    parameters[QStringLiteral("api_sig")] = sig;
    return parameters;
}

QByteArray formBody(const Parameters& parameters)
{
    QByteArray body;
    for (const auto& [name, value] : parameters) {
        // Artist "A&B" and track "C D" give "artist=A%26B&track=C%20D"; the bare "&" only ever
        // separates pairs.
        if (!body.isEmpty())
            body += '&';
        body += escaped(name) + '=' + escaped(value);
    }
    return body;
}

QUrl withQuery(const QUrl& address, const Parameters& parameters)
{
    QUrl url = address;
    // The text is already escaped ASCII, so strict mode takes it without repairing it. A query the
    // address already had is replaced.
    url.setQuery(QString::fromLatin1(formBody(parameters)), QUrl::StrictMode);
    return url;
}

Parameters nowPlayingParameters(const QString& track, const QString& artist, const std::optional<QString>& album)
{
    return {{QStringLiteral("method"), QStringLiteral("track.updateNowPlaying")},
            {QStringLiteral("artist"), artist},
            {QStringLiteral("track"), track},
            {QStringLiteral("album"), album.value_or(QString())}};
}

Parameters scrobbleParameters(const std::vector<Scrobble>& batch)
{
    Parameters parameters{{QStringLiteral("method"), QStringLiteral("track.scrobble")}};
    if (batch.size() == 1) {
        const Scrobble& one = batch.front();
        parameters[QStringLiteral("artist")] = one.artistName;
        parameters[QStringLiteral("track")] = one.songTitle;
        parameters[QStringLiteral("timestamp")] = QString::number(one.timestamp);
        parameters[QStringLiteral("album")] = one.albumTitle.value_or(QString());
        return parameters;
    }
    // Two plays give "artist[0]", "artist[1]" and so on; the brackets are part of the name and are
    // signed unescaped. This form carries no album, and an empty batch leaves only the method.
    for (std::size_t index = 0; index < batch.size(); ++index) {
        const QString suffix = QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
        parameters[QStringLiteral("artist") + suffix] = batch[index].artistName;
        parameters[QStringLiteral("track") + suffix] = batch[index].songTitle;
        parameters[QStringLiteral("timestamp") + suffix] = QString::number(batch[index].timestamp);
    }
    return parameters;
}

ReplyReading readReply(const Reply& reply)
{
    ReplyReading reading;
    if (reply.transportError) {
        reading.kind = ReplyClass::temporary;
        reading.message = *reply.transportError;
        return reading;
    }
    QXmlStreamReader xml(reply.body);
    std::optional<QString> status;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The first element decides whether this is a service reply at all: an HTML page stops the
        // loop with no status set.
        if (!status) {
            if (xml.name() != QLatin1String("lfm"))
                break;
            status = xml.attributes().value(QLatin1String("status")).toString();
        } else if (xml.name() == QLatin1String("error")) {
            reading.errorCode = xml.attributes().value(QLatin1String("code")).toInt();
            reading.message = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (xml.name() == QLatin1String("scrobbles")) {
            reading.ignoredCount = xml.attributes().value(QLatin1String("ignored")).toInt();
        }
    }
    // A body cut off midway counts as malformed even if its status was already read as "ok".
    const bool wellFormed = !xml.hasError() && status.has_value();
    if (reply.httpStatus == 200 && wellFormed && *status == QLatin1String("ok")) {
        reading.kind = ReplyClass::ok;
        return reading;
    }
    // Error 9 is tested before the HTTP status, so it means a lost session even with a 5xx. A 502
    // with an HTML body is temporary; the same body with a 200 is failed.
    if (wellFormed && *status == QLatin1String("failed") && reading.errorCode == 9)
        reading.kind = ReplyClass::invalidSession;
    else if ((wellFormed && isTemporaryCode(reading.errorCode)) || reply.httpStatus >= 500)
        reading.kind = ReplyClass::temporary;
    else
        reading.kind = ReplyClass::failed;
    // Without error text the log still gets a reason, such as "HTTP 502, not a service reply".
    if (reading.message.isEmpty())
        reading.message = QStringLiteral("HTTP %1, %2").arg(reply.httpStatus).arg(wellFormed ? QStringLiteral("no error text")
                                                                                           : QStringLiteral("not a service reply"));
    return reading;
}

std::optional<Session> readSession(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    std::optional<QString> status;
    Session session;
    bool inSession = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Name and key count only inside the session element, so equally named elements elsewhere
        // are ignored.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("session"))
            inSession = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!status) {
            if (xml.name() != QLatin1String("lfm"))
                return std::nullopt;
            status = xml.attributes().value(QLatin1String("status")).toString();
        } else if (xml.name() == QLatin1String("session")) {
            inSession = true;
        } else if (inSession && xml.name() == QLatin1String("name")) {
            session.userName = xml.readElementText();
        } else if (inSession && xml.name() == QLatin1String("key")) {
            session.key = xml.readElementText();
        }
    }
    // A missing status compares unequal to "ok", so an empty body gives no session either.
    if (xml.hasError() || status != QStringLiteral("ok") || session.key.trimmed().isEmpty())
        return std::nullopt;
    return session;
}

std::optional<QString> readToken(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Malformed JSON, a missing token and one that is not a string all end as an empty string
    // here, so one check covers them.
    const QString token = document.object().value(QLatin1String("token")).toString();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

} // namespace Tolva::Scrobbling
