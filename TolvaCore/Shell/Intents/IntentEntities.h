#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Tolva {

class Library;

// Albums, artists and playlists as requests from outside name them (the program's D-Bus methods and
// "tolva:" URLs): by names, never by row ids, so a stored name resolves to whatever carries it when it
// is resolved. Main thread: the queries read the library as the screens do.
struct AlbumEntity {
    QString id;
    QString title;
    std::optional<QString> artist;

    // The title, U+0001, then the album artist (the separator is always there).
    static QString makeIdentifier(const QString& title, const QString& artistName);
    struct Parsed {
        QString title;
        std::optional<QString> artist;
    };
    static Parsed parseIdentifier(const QString& identifier);
};

struct NamedEntity {
    QString id; // the artist's or playlist's name
};

namespace IntentQueries {

inline constexpr int resultLimit = 20;

// Those that still resolve, in the order asked, without limit.
std::vector<AlbumEntity> albumsFor(Library& library, const QStringList& identifiers);
std::vector<NamedEntity> artistsFor(Library& library, const QStringList& identifiers);
std::vector<NamedEntity> playlistsFor(Library& library, const QStringList& identifiers);

// At most twenty, in library order.
std::vector<AlbumEntity> albumsMatching(Library& library, const QString& text);
std::vector<NamedEntity> artistsMatching(Library& library, const QString& text);
std::vector<NamedEntity> playlistsMatching(Library& library, const QString& text);

// Offered before anything is typed: recently added albums, the artist list, smart then user playlists.
std::vector<AlbumEntity> suggestedAlbums(Library& library);
std::vector<NamedEntity> suggestedArtists(Library& library);
std::vector<NamedEntity> suggestedPlaylists(Library& library);

} // namespace IntentQueries
} // namespace Tolva
