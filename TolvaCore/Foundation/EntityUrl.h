#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <optional>

namespace Tolva {

class MediaEntity;

// URLs of the scheme "tolva" that name an album, artist, playlist or song to voice and shortcut
// actions. Components are percent-encoded strictly (everything but letters, digits and "-._~"), so a
// name holding "&", "=", "?" or "/" cannot be mistaken for the URL's own delimiters. Parsing matches
// the prefixes at the start of the text only, and also reads the looser form of older builds, which
// left "&", "=", "?" and "/" unescaped.
namespace EntityUrl {

inline const QString albumPrefix = QStringLiteral("tolva://album/?title=");
inline const QString artistPrefix = QStringLiteral("tolva://artist/?name=");
inline const QString playlistPrefix = QStringLiteral("tolva://playlist/?name=");
inline const QString songByIdPrefix = QStringLiteral("tolva://song/?id=");
inline const QString songByTitlePrefix = QStringLiteral("tolva://song/?title=");
inline const QString artistSeparator = QStringLiteral("&artist=");

// The strict encoding of one component (UTF-8 bytes).
QString encodeComponent(const QString& text);
// Decodes percent escapes; text whose escapes do not form UTF-8 is kept as it was.
QString decodeComponent(const QString& text);

// The URL of an entity: songs by their identifier, albums by title and artist name, artists and
// playlists by name, anything else under the host "entity". A missing name gives an empty component.
QString forEntity(const MediaEntity& entity);

struct Target {
    enum class Kind { album, artist, playlist, songById, songByTitle };
    Kind kind;
    QString text;                  // title, name or song identifier, decoded
    std::optional<QString> artist; // the "&artist=" part of album and song-title URLs, decoded

    bool operator==(const Target& other) const = default;
};

// None for text that begins with none of the prefixes.
std::optional<Target> parse(const QString& identifier);

} // namespace EntityUrl
} // namespace Tolva
