#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva {

// The texts that name artwork: request URLs (an asset or entity URL with "size=WxH"), the artwork path
// key the index records them under, digest keys, and the no-artwork marker. Pure functions; any thread.
namespace ArtworkKeys {

inline const QString noArtworkMarker = QStringLiteral("__no_artwork__");
inline const QString remotePrefix = QStringLiteral("remoteArtFor:");

// The URL's absolute, percent-encoded string.
QString absoluteString(const QUrl& url);

// "ipod-library" URLs whole; others with the music folder's absolute string removed.
QString artworkPathKey(const QUrl& url, const std::optional<QUrl>& musicFolder);
QString artworkPathKey(const QUrl& url); // with the current music folder

// True for "tolva://album/..." and "tolva://artist/..." (scheme and host, nothing else).
bool isEntityUrl(const QUrl& url);
bool isArtistUrl(const QUrl& url);

// The request URL with "size=" + width "x" height in whole points appended (after "&" for entity and
// "ipod-library" URLs, which already carry a query, else as a query item of its own).
QUrl withSize(const QUrl& base, const QSizeF& size);
// The request URL without its size parameter; other query items stay.
QUrl withoutSize(const QUrl& url);
// "WxH" when the URL carries a readable size, else empty.
QString sizeSuffix(const QUrl& url);
// 0 (under 200), 1 (under 400), 2 (under 1000) or 3 (larger, negative or none) by the width.
int sizeClass(const QUrl& url);
// The side in points of a rendition for the class; 0 for full size.
int renditionSide(int sizeClass);

// Album: none without an album title; "&artist=" only for an album artist outside compilations.
std::optional<QUrl> albumArtworkUrl(const Song& song);
std::optional<QUrl> artistArtworkUrl(const Song& song);

struct EntityQuery {
    QString title; // the album title or artist name
    std::optional<QString> artist;
};
std::optional<EntityQuery> entityQuery(const QUrl& entityUrl);

// 64 lowercase hexadecimal digits of the SHA-256 of the bytes.
QString sha256Hex(const QByteArray& bytes);

} // namespace ArtworkKeys
} // namespace Tolva
