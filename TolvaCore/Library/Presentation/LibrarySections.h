#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"

#include <memory>
#include <utility>
#include <vector>

namespace Tolva {

class LibraryEntities;
class LibraryReadCaches;

// Collation sections of songs, albums and artists, built from entities in memory with the localised
// index of the user's language (IndexedCollation): one section per index title, empty ones included.
class LibrarySections {
public:
    LibrarySections(LibraryContext& context, LibraryEntities& entities, LibraryReadCaches& caches);
    template <class Entity>
    using Sections = std::vector<std::vector<std::shared_ptr<Entity>>>;
    template <class Entity>
    using Collated = std::pair<std::vector<std::shared_ptr<Entity>>, Sections<Entity>>;

    // The collation order (flat) of the entities by their collation strings, and that order cut into
    // sections. Entities with equal strings keep their input order.
    Collated<Song> collate(const SongList& songs);
    Collated<Album> collate(const AlbumList& albums);
    Collated<Artist> collate(const ArtistList& artists);

    // The sectionings the library hands to nearby devices, built once per library version: the
    // visible songs, the valid artists, and the albums in the order of "Album sorting in library".
    // Unlike the screens' lists these feed what other devices take for this library, so a read that
    // fails (or a database closed for a restore) throws LibraryError instead of answering empty
    // sections.
    Sections<Song> sortedSongSections();
    Sections<Artist> sortedArtistSections();
    Sections<Album> sortedAlbumSections();

private:
    // The whole list; an empty one is taken at its word only when the database agrees that it is empty
    // (the read caches answer empty for a failed read too).
    template <class List, class Count>
    List confirmed(const char* operation, List list, Count count) const;
    LibraryContext& context_;
    LibraryEntities& entities_;
    LibraryReadCaches& caches_;
};

} // namespace Tolva
