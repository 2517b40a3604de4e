/*
 * Builds and takes apart the URLs and strings that identify artwork. A request URL is a base URL
 * with a size item: withSize() adds it, sizeClass() and sizeSuffix() read it, and withoutSize()
 * gives the base back. Album and artist URLs are made from a song's names, and entityQuery()
 * recovers those names for a library search. The functions keep no state; the one outside value
 * read here is the current music folder, in the short form of artworkPathKey().
 */
#include "TolvaCore/Artwork/ArtworkKeys.h"

#include "TolvaKernel/Crypto/Sha256.h"

#include "TolvaCore/Foundation/EntityUrl.h"
#include "TolvaKernel/KernelStorage.h"
#include "TolvaModel/Entities/Song.h"

#include <QUrlQuery>

#include <cmath>
#include <limits>

namespace Tolva::ArtworkKeys {

namespace {

const QString sizeItem = QStringLiteral("size");

std::optional<qint64> readInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QString> sizeValue(const QUrl& url)
{
    const QUrlQuery query(url);
    if (!query.hasQueryItem(sizeItem))
        return std::nullopt;
    return query.queryItemValue(sizeItem, QUrl::FullyDecoded);
}

qint64 truncated(double points)
{
    if (!std::isfinite(points))
        return 0;
    // Converting a double outside the range of qint64 is undefined, so the value is clamped to
    // just inside it first.
    const double clamped = std::clamp(points, -9.0e18, 9.0e18);
    return static_cast<qint64>(std::trunc(clamped));
}

std::optional<QUrl> parsed(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

} // namespace

QString absoluteString(const QUrl& url)
{
    return QString::fromUtf8(url.toEncoded());
}

QString artworkPathKey(const QUrl& url, const std::optional<QUrl>& musicFolder)
{
    QString key = absoluteString(url);
    if (url.scheme() == QLatin1String("ipod-library") || !musicFolder)
        return key;
    const QString folder = absoluteString(*musicFolder);
    if (!folder.isEmpty())
        key.replace(folder, QString());
    return key;
}

QString artworkPathKey(const QUrl& url)
{
    return artworkPathKey(url, KernelStorage::musicFolderURL());
}

bool isEntityUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String("tolva") &&
           (url.host() == QLatin1String("album") || url.host() == QLatin1String("artist"));
}

bool isArtistUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String("tolva") && url.host() == QLatin1String("artist");
}

QUrl withSize(const QUrl& base, const QSizeF& size)
{
    const QString value = QStringLiteral("%1x%2").arg(truncated(size.width())).arg(truncated(size.height()));
    QUrl url = base;
    QUrlQuery query(url);
    // An earlier size is dropped first, so the URL carries one size item at most. A size of 299.7
    // by 300 is written as "299x300".
    query.removeAllQueryItems(sizeItem);
    query.addQueryItem(sizeItem, value);
    url.setQuery(query);
    return url;
}

QUrl withoutSize(const QUrl& url)
{
    QUrl clean = url;
    QUrlQuery query(clean);
    if (!query.hasQueryItem(sizeItem))
        return clean;
    query.removeAllQueryItems(sizeItem);
    // A null query also removes the "?", so the result has the same string as a URL that never had
    // a size.
    if (query.isEmpty())
        clean.setQuery(QString());
    else
        clean.setQuery(query);
    return clean;
}

QString sizeSuffix(const QUrl& url)
{
    const auto value = sizeValue(url);
    if (!value)
        return {};
    const QStringList parts = value->split(QLatin1Char('x'));
    if (parts.size() < 2)
        return {};
    const auto width = readInteger(parts[0]);
    const auto height = readInteger(parts[1]);
    if (!width || !height)
        return {};
    // Written again from the parsed numbers, so "0300x300" and "300x300" give the same suffix and
    // thus the same cache key.
    return QStringLiteral("%1x%2").arg(*width).arg(*height);
}

int sizeClass(const QUrl& url)
{
    const auto value = sizeValue(url);
    if (!value)
        return 3;
    std::optional<qint64> width;
    // Takes the first part that reads as a number: "x250" gives 250 and class 1, although
    // sizeSuffix() finds no size in it.
    for (const QString& part : value->split(QLatin1Char('x'))) {
        if ((width = readInteger(part)))
            break;
    }
    if (!width)
        return 3;
    // A negative width wraps to a huge unsigned value, so it falls past the limits below into
    // class 3.
    const auto unsignedWidth = static_cast<quint64>(*width);
    if (unsignedWidth < 200)
        return 0;
    if (unsignedWidth < 400)
        return 1;
    if (unsignedWidth < 1000)
        return 2;
    return 3;
}

int renditionSide(int sizeClass)
{
    switch (sizeClass) {
    case 0: return 100;
    case 1: return 150;
    case 2: return 360;
    default: return 0;
    }
}

std::optional<QUrl> albumArtworkUrl(const Song& song)
{
    const auto title = song.albumTitle();
    if (!title)
        return std::nullopt;
    QString text = EntityUrl::albumPrefix + EntityUrl::encodeComponent(*title);
    const auto artist = song.albumArtistName();
    // Songs of a compilation can have different artists; leaving the artist out gives them one
    // shared album URL.
    if (artist && !song.isPartOfCompilation())
        text += EntityUrl::artistSeparator + EntityUrl::encodeComponent(*artist);
    return parsed(text);
}

std::optional<QUrl> artistArtworkUrl(const Song& song)
{
    const auto artist = song.albumArtistName();
    if (!artist)
        return std::nullopt;
    return parsed(EntityUrl::artistPrefix + EntityUrl::encodeComponent(*artist));
}

std::optional<EntityQuery> entityQuery(const QUrl& entityUrl)
{
    // Split while still percent-encoded, so an encoded "&" inside a title does not end it. An
    // empty query still gives one empty part, which keeps front() valid and then fails the search
    // for "=".
    const QStringList parts = entityUrl.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    const qsizetype equals = parts.front().indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    // The first item is taken as the title whatever its name is; the artist is looked for among
    // the later items.
    EntityQuery query{EntityUrl::decodeComponent(parts.front().mid(equals + 1)), std::nullopt};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].startsWith(QLatin1String("artist="))) {
            query.artist = EntityUrl::decodeComponent(parts[i].mid(7));
            break;
        }
    }
    return query;
}

QString sha256Hex(const QByteArray& bytes)
{
    return Sha256::hex(bytes);
}

} // namespace Tolva::ArtworkKeys
