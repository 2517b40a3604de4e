#include "TolvaCore/Nearby/FileServer/HttpRequestHead.h"

#include <QStringDecoder>

#include <limits>

namespace Tolva::FileServer {

QStringView trimmedOfBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QString> HttpRequestHead::header(const QString& lowerCaseName) const
{
    const auto found = headers.constFind(lowerCaseName);
    if (found == headers.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<qint64> decimalCount(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 count = 0;
    for (const QChar character : text) {
        const char16_t digit = character.unicode();
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
        if (count > (std::numeric_limits<qint64>::max() - (digit - u'0')) / 10)
            return std::nullopt;
        count = count * 10 + (digit - u'0');
    }
    return count;
}

std::optional<qint64> HttpRequestHead::contentLength() const
{
    const std::optional<QString> value = header(QStringLiteral("content-length"));
    const std::optional<qint64> length = value ? decimalCount(*value) : std::nullopt;
    if (!length || *length == 0)
        return std::nullopt;
    return length;
}

bool HttpRequestHead::hasValidContentLength() const
{
    const std::optional<QString> value = header(QStringLiteral("content-length"));
    return !value || decimalCount(*value).has_value();
}

bool HttpRequestHead::keepsConnection() const
{
    if (version != QStringLiteral("HTTP/1.1") || method != QStringLiteral("GET"))
        return false;
    // A body would have to be read and dropped first; such a request ends its connection instead.
    if (headers.contains(QStringLiteral("content-length")) || headers.contains(QStringLiteral("transfer-encoding")))
        return false;
    const QString options = header(QStringLiteral("connection")).value_or(QString());
    for (const QStringView option : QStringView(options).split(u','))
        if (trimmedOfBlanks(option).compare(u"close", Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

std::optional<qsizetype> headEnd(QByteArrayView received)
{
    const qsizetype at = received.indexOf(QByteArrayView("\r\n\r\n"));
    if (at < 0)
        return std::nullopt;
    return at + 4;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<HttpRequestHead> parseRequestHead(QByteArrayView head)
{
    const std::optional<QString> text = decodeUtf8(head);
    if (!text)
        return std::nullopt;
    const QList<QStringView> lines = QStringView(*text).split(u"\r\n");
    const QList<QStringView> words = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return std::nullopt;
    HttpRequestHead request;
    request.method = words[0].toString();
    request.target = words[1].toString();
    if (words.size() > 2)
        request.version = words[2].toString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon < 0)
            continue;
        request.headers.insert(trimmedOfBlanks(lines[i].left(colon)).toString().toLower(),
                               trimmedOfBlanks(lines[i].mid(colon + 1)).toString());
    }
    return request;
}

} // namespace Tolva::FileServer
