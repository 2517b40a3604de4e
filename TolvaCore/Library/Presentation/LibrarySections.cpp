/*
 * Cuts entities already in memory into the index sections of their collation texts. The collate()
 * overloads do this anew for the list they are given, while the three sorted methods go through a
 * versioned cache of LibraryReadCaches and load and cut their lists inside the builder handed to
 * it. An exception in that builder is carried around the cache and thrown again to the caller, so
 * a failed read doesn't look like an empty library.
 */
#include "TolvaCore/Library/Presentation/LibrarySections.h"

#include "TolvaCore/Library/Presentation/IndexedCollation.h"
#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Presentation/Sorting.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include <exception>

namespace Tolva {

LibrarySections::LibrarySections(LibraryContext& context, LibraryEntities& entities, LibraryReadCaches& caches)
    : context_(context), entities_(entities), caches_(caches)
{
}

namespace {

template <class Entity>
LibrarySections::Collated<Entity> collateEntities(const std::vector<std::shared_ptr<Entity>>& entities)
{
    // texts[i] belongs to entities[i]; the collation pairs the two lists by position, so neither
    // may be filtered or reordered alone.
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
    LibraryReadCaches& caches, LibrarySections::Sections<Entity> (LibraryReadCaches::*cache)(
                          const std::function<LibrarySections::Sections<Entity>()>&),
    Build build)
{
    // Stays null when the cache answers without running the builder. The builder writes to this
    // local by reference, so the cache method has to call it before returning and must not store
    // it.
    std::exception_ptr failure;
    auto sections = (caches.*cache)([&]() -> LibrarySections::Sections<Entity> {
        try {
            return build();
        } catch (...) {
            failure = std::current_exception();
            // Thrown on so that the cache sees a failed build and doesn't keep its result for this
            // version.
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

template <class List, class Count>
List LibrarySections::confirmed(const char* operation, List list, Count count) const
{
    if (!list.empty())
        return list;
    const qint64 stored = context_.checkedRead(operation, count);
    // An empty list with a count of 0 is returned as it is; an empty list with a count of 1200
    // throws "sortedArtistSections: 1200 stored, none read".
    if (stored != 0)
        throw LibraryError(LibraryErrorCode::readFailed,
                           QStringLiteral("%1: %2 stored, none read").arg(QString::fromUtf8(operation)).arg(stored));
    return list;
}

LibrarySections::Sections<Song> LibrarySections::sortedSongSections()
{
    return throughCache<Song>(caches_, &LibraryReadCaches::cachedSortedSongSections,
                              [this] { return collate(entities_.allSongs(false)).second; });
}

LibrarySections::Sections<Artist> LibrarySections::sortedArtistSections()
{
    return throughCache<Artist>(caches_, &LibraryReadCaches::cachedSortedArtistSections, [this] {
        return collate(confirmed("sortedArtistSections", caches_.cachedDatabaseArtists(),
                                 [](const LibraryDatabase& database) { return database.utility().artistCount(); }))
            .second;
    });
}

LibrarySections::Sections<Album> LibrarySections::sortedAlbumSections()
{
    // Sorting, not collate(), cuts the albums, because their order depends on a setting and not on
    // the collation text alone.
    return throughCache<Album>(caches_, &LibraryReadCaches::cachedSortedAlbumSections, [this] {
        return Sorting::sortedAlbumsWithSections(
                   confirmed("sortedAlbumSections", caches_.cachedDatabaseAlbums(),
                             [](const LibraryDatabase& database) { return database.utility().albumCount(); }))
            .second;
    });
}

} // namespace Tolva
