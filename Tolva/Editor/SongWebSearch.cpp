/*
 * Turns a song's tags into a web search address and passes it to the desktop. `url` picks the
 * search words by kind and encodes them, and `open` hands over the result.
 */
#include "Tolva/Editor/SongWebSearch.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/StringUtilities.h"

#include <QDesktopServices>

namespace Tolva::SongWebSearch {

namespace {
const QString searchEngine = QStringLiteral("https://duckduckgo.com/");
}

QUrl url(const Song& song, Kind kind)
{
    const std::optional<QString> album = song.albumTitle();
    // A blank album title counts as none, and the song's title takes its place.
    const QString name = album && !VeskKitCore::isBlank(*album) ? *album : song.title().value_or(QString());
    const QString artist = song.albumArtistName().value_or(song.artistName().value_or(QString()));
    // An image search names artist and album, but an album "A" by artist "A" gives "A" and not "A
    // A". A lyrics search uses the song's title even when there is an album.
    QList<std::pair<QString, QString>> items;
    if (kind == Kind::images)
        items = {{QStringLiteral("iax"), QStringLiteral("images")},
                 {QStringLiteral("ia"), QStringLiteral("images")},
                 {QStringLiteral("q"), artist == name ? name : artist + QLatin1Char(' ') + name}};
    else
        items = {{QStringLiteral("q"), song.title().value_or(QString()) + QLatin1Char(' ') + artist + QStringLiteral(" lyrics")}};
    // Every character with a meaning in a query ('&', '=', '+', '#', '%') is encoded inside the values.
    QStringList parts;
    for (const auto& [key, value] : items)
        parts.append(key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl result(searchEngine);
    // The values are already encoded, so StrictMode takes the query as it stands and corrects
    // nothing in it.
    result.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return result;
}

void open(const Song& song, Kind kind)
{
    QDesktopServices::openUrl(url(song, kind));
}

} // namespace Tolva::SongWebSearch
