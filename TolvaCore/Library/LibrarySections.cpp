/*
 * Builds the sectioned lists of songs, artists and albums. Each list method hands the matching
 * read cache a function that reads the entities and sorts them into sections: songs and artists
 * through the current IndexedCollation, albums through Sorting. A build that throws reaches the
 * caller as that same exception, not as empty sections.
 */
#include "TolvaCore/Library/LibrarySections.h"

#include "TolvaCore/Library/IndexedCollation.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Sorting.h"

#include <exception>

namespace Tolva {

namespace {

template <class Entity>
LibrarySections::Collated<Entity> collateEntities(const std::vector<std::shared_ptr<Entity>>& entities)
{
    // The texts must stay in the order of the entities, since position is what pairs the two lists
    // in the collation.
    std::vector<QString> texts;
    texts.reserve(entities.size());
    for (const auto& entity : entities)
        texts.push_back(entity->stringForCollation());
    return IndexedCollation::current()->collated(entities, texts);
}

// The versioned caches answer empty sections for a failed build and keep nothing; the failure is
// carried past them to the caller.
template <class Entity, class Build>
LibrarySections::Sections<Entity> throughCache(
    Library& library, LibrarySections::Sections<Entity> (LibraryReadCaches::*cache)(
                          const std::function<LibrarySections::Sections<Entity>()>&),
    Build build)
{
    std::exception_ptr failure;
    auto sections = (library.*cache)([&]() -> LibrarySections::Sections<Entity> {
        try {
            return build();
        } catch (...) {
            failure = std::current_exception();
            // Thrown on so that the cache sees a failed build; returning empty sections here would
            // pass for a real result.
            throw;
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return sections;
}

} // namespace

LibrarySections::Collated<Song> LibrarySections::collate(const SongList& songs)
{
    return collateEntities(songs);
}

LibrarySections::Collated<Album> LibrarySections::collate(const AlbumList& albums)
{
    return collateEntities(albums);
}

LibrarySections::Collated<Artist> LibrarySections::collate(const ArtistList& artists)
{
    return collateEntities(artists);
}

// Tells an empty library from a failed read. A list with entries is returned without a count; for
// an empty one the stored rows are counted. A count of 0 confirms it, while 12 throws readFailed
// with "sortedAlbumSections: 12 stored, none read". The count is a checked read, so it throws too
// when it fails.
template <class List, class Count>
List LibrarySections::confirmed(const char* operation, List list, Count count) const
{
    if (!list.empty())
        return list;
    const qint64 stored = checkedRead(operation, count);
    if (stored != 0)
        throw LibraryError(LibraryErrorCode::readFailed,
                           QStringLiteral("%1: %2 stored, none read").arg(QString::fromUtf8(operation)).arg(stored));
    return list;
}

// Hidden songs are left out. allSongs throws on a failed read, so an empty list needs no
// confirming here.
LibrarySections::Sections<Song> LibrarySections::sortedSongSections()
{
    return throughCache<Song>(library(), &LibraryReadCaches::cachedSortedSongSections,
                              [this] { return collate(library().allSongs(false)).second; });
}

LibrarySections::Sections<Artist> LibrarySections::sortedArtistSections()
{
    return throughCache<Artist>(library(), &LibraryReadCaches::cachedSortedArtistSections, [this] {
        return collate(confirmed("sortedArtistSections", library().cachedDatabaseArtists(),
                                 [](const LibraryDatabase& database) { return database.artistCount(); }))
            .second;
    });
}

LibrarySections::Sections<Album> LibrarySections::sortedAlbumSections()
{
    return throughCache<Album>(library(), &LibraryReadCaches::cachedSortedAlbumSections, [this] {
        return Sorting::sortedAlbumsWithSections(
                   confirmed("sortedAlbumSections", library().cachedDatabaseAlbums(),
                             [](const LibraryDatabase& database) { return database.albumCount(); }))
            .second;
    });
}

} // namespace Tolva
