#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace Tolva::FileServer {

// One request's head as the client sent it: the method and target exactly as written (the target is not
// percent-decoded and keeps its query), header names trimmed and lower-cased, values trimmed; a later
// field of one name replaces an earlier one.
struct HttpRequestHead {
    QString method;
    QString target;
    QString version; // "HTTP/1.1", or empty when the request line has none
    QHash<QString, QString> headers;

    std::optional<QString> header(const QString& lowerCaseName) const;
    // The "content-length" value when it is a decimal integer above zero.
    std::optional<qint64> contentLength() const;
    // Whether the request has no "content-length" or one that is only decimal digits within 64 bits (no
    // sign, blank, control character or other base); a request without one is refused.
    bool hasValidContentLength() const;
    // Whether the client may send another request on this connection after this one's answer: an
    // HTTP/1.1 GET with no body and no "close" among its connection options.
    bool keepsConnection() const;
};

// The most a head may hold, its closing blank line included; a longer one is refused.
inline constexpr qsizetype maximumHeadSize = 64 * 1024;

// Where the head ends (the index just past its CR LF CR LF) within the bytes read so far; none yet.
std::optional<qsizetype> headEnd(QByteArrayView received);

// Parses the head's bytes (up to, not including, its CR LF CR LF); none when they are not UTF-8 or the
// request line has fewer than two words.
std::optional<HttpRequestHead> parseRequestHead(QByteArrayView head);

// The number the text writes in decimal digits alone; none for anything else, or beyond 64 bits.
std::optional<qint64> decimalCount(QStringView text);

// The text without the blanks and tabs around it.
QStringView trimmedOfBlanks(QStringView text);

// Strict UTF-8: none for malformed bytes (including encoded surrogates).
std::optional<QString> decodeUtf8(QByteArrayView bytes);

} // namespace Tolva::FileServer
