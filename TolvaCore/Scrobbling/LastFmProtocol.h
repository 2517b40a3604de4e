#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <vector>

namespace Tolva::Scrobbling {

// Parameter names and raw values; escaping happens only when a request is built. Ordered by name's
// character codes, which is also the order the signature needs.
using Parameters = std::map<QString, QString>;

// One play waiting for the service, as first sent.
struct Scrobble {
    QString songTitle;
    QString artistName;
    std::optional<QString> albumTitle;
    qint64 timestamp = 0; // whole seconds since 1970 UTC

    bool operator==(const Scrobble&) const = default;
};

// The 32 lower-case hex digits of MD5 over every name and value in name order, then the secret.
QString signature(const Parameters& parameters, const QString& secret);
// Adds "api_sig" over exactly what is already in the set.
Parameters signedParameters(Parameters parameters, const QString& secret);

// "application/x-www-form-urlencoded" text of the set: every byte outside the unreserved set escaped,
// so "+", "&" and "=" in a title reach the service as they were signed.
QByteArray formBody(const Parameters& parameters);
// The address with the set as its query, escaped the same way.
QUrl withQuery(const QUrl& address, const Parameters& parameters);

// The write methods' own parameters, unsigned; the client adds the API key and the session.
Parameters nowPlayingParameters(const QString& track, const QString& artist, const std::optional<QString>& album);
// One record in the single form (with its album); several in the indexed form, indexes from 0.
Parameters scrobbleParameters(const std::vector<Scrobble>& batch);

// How the service answered a request.
enum class ReplyClass {
    ok,              // HTTP 200 and <lfm status="ok">
    invalidSession,  // error 9: the session key is no longer accepted
    temporary,       // errors 11, 16, 29, an HTTP 5xx, a time-out or no connection: try again later
    failed,          // any other answer: an HTML page, an empty body, another error code
};

struct Reply {
    long httpStatus = 0;
    QByteArray body;
    std::optional<QString> transportError; // set when no HTTP answer arrived
};

struct ReplyReading {
    ReplyClass kind = ReplyClass::failed;
    int errorCode = 0;     // the service's code when it sent one
    QString message;       // for the log; never holds a secret
    int ignoredCount = 0;  // scrobbles the service answered for but did not record
};

ReplyReading readReply(const Reply& reply);

// The session reply of "auth.getsession": both the name and the key, entities decoded, or none.
struct Session {
    QString userName;
    QString key;
};
std::optional<Session> readSession(const QByteArray& body);
// The token of "auth.gettoken"'s JSON reply, or none.
std::optional<QString> readToken(const QByteArray& body);

} // namespace Tolva::Scrobbling
