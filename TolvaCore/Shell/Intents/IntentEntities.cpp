/*
 * Turns library albums, artists and playlists into small entities that callers can list, and
 * resolves identifiers back to them. Queries by identifier drop what the library no longer finds
 * and have no size limit; searches and suggestions are cut at resultLimit. makeIdentifier() and
 * parseIdentifier() are two halves of one format and have to change together, since IntentActions
 * also parses these identifiers to find the album to play.
 */
#include "TolvaCore/Shell/Intents/IntentEntities.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

#include <algorithm>

namespace Tolva {

namespace {

// A control character and not punctuation, so a title such as "Live - Part 2" is not split.
constexpr QChar separator(0x0001);

// The identifier is built from the same title and artist the entity shows. A missing artist and an
// empty one give the same identifier, and both parse back to no artist.
AlbumEntity entityOf(const Album& album)
{
    AlbumEntity entity;
    entity.title = album.title().value_or(QString());
    entity.artist = album.artistName();
    entity.id = AlbumEntity::makeIdentifier(entity.title, entity.artist.value_or(QString()));
    return entity;
}

// The limit counts the entities collected, so null entries do not use it up: with a limit of 20
// and two nulls among the first 20 albums, the loop reads on to the 22nd.
template <class List>
std::vector<AlbumEntity> albumEntities(const List& albums)
{
    std::vector<AlbumEntity> entities;
    for (const auto& album : albums) {
        if (int(entities.size()) >= IntentQueries::resultLimit)
            break;
        if (album)
            entities.push_back(entityOf(*album));
    }
    return entities;
}

// The first twenty, then those without a name dropped (so fewer may come back).
template <class List>
std::vector<NamedEntity> namedEntities(const List& entities)
{
    std::vector<NamedEntity> named;
    const auto count = std::min<std::size_t>(entities.size(), IntentQueries::resultLimit);
    for (std::size_t index = 0; index < count; ++index)
        if (entities[index])
            if (const auto name = entities[index]->name(); name && !name->isEmpty())
                named.push_back({*name});
    return named;
}

// Smart playlists come first, so the user's are the ones cut: with 15 smart and 10 user playlists
// and a limit of 20, five of the user's are considered.
PlaylistList smartAndUserPlaylists(Library& library)
{
    PlaylistList playlists = library.playlistLists().smartPlaylists();
    const PlaylistList user = library.playlistLists().userPlaylists();
    playlists.insert(playlists.end(), user.begin(), user.end());
    return playlists;
}

} // namespace

QString AlbumEntity::makeIdentifier(const QString& title, const QString& artistName)
{
    return title + separator + artistName;
}

// Text without the separator is taken whole as the title. Pieces after the second are ignored.
AlbumEntity::Parsed AlbumEntity::parseIdentifier(const QString& identifier)
{
    const QStringList pieces = identifier.split(separator);
    if (pieces.size() < 2)
        return {identifier, std::nullopt};
    Parsed parsed{pieces.at(0), std::nullopt};
    // An empty artist stays unset, so the lookup goes by title alone and not for an artist with an
    // empty name.
    if (!pieces.at(1).isEmpty())
        parsed.artist = pieces.at(1);
    return parsed;
}

namespace IntentQueries {

// Entities are rebuilt from the albums found, so an id can differ from the one asked for: a bare
// title comes back with its artist added. Misses are skipped, so results cannot be paired with the
// identifiers by index.
std::vector<AlbumEntity> albumsFor(Library& library, const QStringList& identifiers)
{
    std::vector<AlbumEntity> entities;
    for (const QString& identifier : identifiers) {
        const auto parsed = AlbumEntity::parseIdentifier(identifier);
        if (const AlbumPtr album = library.search().album(parsed.title, parsed.artist))
            entities.push_back(entityOf(*album));
    }
    return entities;
}

// Returns the identifier as it was given, not the library's own spelling of the name.
std::vector<NamedEntity> artistsFor(Library& library, const QStringList& identifiers)
{
    std::vector<NamedEntity> entities;
    for (const QString& identifier : identifiers)
        if (library.search().artistNamed(identifier))
            entities.push_back({identifier});
    return entities;
}

std::vector<NamedEntity> playlistsFor(Library& library, const QStringList& identifiers)
{
    std::vector<NamedEntity> entities;
    for (const QString& identifier : identifiers) {
        const PlaylistList found = library.search().playlistNamed(identifier);
        // The lookup also returns partial matches. Without this test "Mix" would still resolve
        // when just "Road Mix" exists; findPlaylist() accepts such a match, this query does not.
        const bool exact = std::any_of(found.begin(), found.end(), [&](const PlaylistPtr& playlist) {
            return playlist && playlist->name() == identifier;
        });
        if (exact)
            entities.push_back({identifier});
    }
    return entities;
}

std::vector<AlbumEntity> albumsMatching(Library& library, const QString& text)
{
    return albumEntities(library.search().searchAlbums(text));
}

std::vector<NamedEntity> artistsMatching(Library& library, const QString& text)
{
    return namedEntities(library.search().searchArtists(text));
}

std::vector<NamedEntity> playlistsMatching(Library& library, const QString& text)
{
    return namedEntities(library.search().playlistNamed(text));
}

std::vector<AlbumEntity> suggestedAlbums(Library& library)
{
    return albumEntities(library.playlistLists().recentlyAddedAlbums());
}

std::vector<NamedEntity> suggestedArtists(Library& library)
{
    return namedEntities(library.caches().cachedDatabaseArtists());
}

std::vector<NamedEntity> suggestedPlaylists(Library& library)
{
    return namedEntities(smartAndUserPlaylists(library));
}

} // namespace IntentQueries
} // namespace Tolva
