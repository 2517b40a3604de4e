/*
 * Writes entities as "tolva" URLs and reads such text back into a Target. Both directions share
 * the prefixes of the header, so a changed prefix changes what is written and what is understood
 * at once. Values are encoded one by one before they are joined, and cut apart before they are
 * decoded; the other order would let a "&artist=" inside a title pass for the separator.
 */
#include "TolvaCore/Foundation/EntityUrl.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include <QStringDecoder>
#include <QUrl>

namespace Tolva::EntityUrl {

QString encodeComponent(const QString& text)
{
    // Percent-encoded output is pure ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decodeComponent(const QString& text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    // A name may begin with U+FEFF; it is text here, not a byte order mark to drop.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoder works lazily: the conversion to QString runs it. With `auto` here, hasError()
    // would be asked before anything was decoded.
    QString decoded = utf8(bytes);
    // One bad sequence keeps the whole text, escapes included: "a%20%FF" comes back as "a%20%FF",
    // not as "a " and a replacement character.
    return utf8.hasError() ? text : decoded;
}

QString forEntity(const MediaEntity& entity)
{
    const auto component = [](const std::optional<QString>& text) { return encodeComponent(text.value_or(QString())); };
    if (const auto* song = dynamic_cast<const Song*>(&entity))
        return songByIdPrefix + encodeComponent(song->identifier());
    if (const auto* album = dynamic_cast<const Album*>(&entity))
        return albumPrefix + component(album->title()) + artistSeparator + component(album->artistName());
    if (dynamic_cast<const Artist*>(&entity))
        return artistPrefix + component(entity.name());
    if (dynamic_cast<const Playlist*>(&entity))
        return playlistPrefix + component(entity.name());
    // parse() knows no prefix for this form and returns none for it.
    return QStringLiteral("tolva://entity/?name=") + component(entity.name());
}

namespace {
// "title&artist=name": the text before the first separator and all that follows it, both decoded.
Target titleAndArtist(Target::Kind kind, const QString& rest)
{
    // Splitting at the first separator turns "A&artist=B&artist=C" into title "A" and artist
    // "B&artist=C". Without a separator the artist is none, while a separator with nothing after
    // it gives an empty artist.
    const qsizetype separator = rest.indexOf(artistSeparator);
    if (separator < 0)
        return Target{kind, decodeComponent(rest), std::nullopt};
    return Target{kind, decodeComponent(rest.left(separator)),
                  decodeComponent(rest.mid(separator + artistSeparator.size()))};
}
} // namespace

std::optional<Target> parse(const QString& identifier)
{
    if (identifier.startsWith(albumPrefix))
        return titleAndArtist(Target::Kind::album, identifier.mid(albumPrefix.size()));
    if (identifier.startsWith(artistPrefix))
        return Target{Target::Kind::artist, decodeComponent(identifier.mid(artistPrefix.size())), std::nullopt};
    if (identifier.startsWith(playlistPrefix))
        return Target{Target::Kind::playlist, decodeComponent(identifier.mid(playlistPrefix.size())), std::nullopt};
    if (identifier.startsWith(songByIdPrefix))
        return Target{Target::Kind::songById, decodeComponent(identifier.mid(songByIdPrefix.size())), std::nullopt};
    if (identifier.startsWith(songByTitlePrefix))
        return titleAndArtist(Target::Kind::songByTitle, identifier.mid(songByTitlePrefix.size()));
    return std::nullopt;
}

} // namespace Tolva::EntityUrl
