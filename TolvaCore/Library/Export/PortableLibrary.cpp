/*
 * Serves a library held in memory through the browsing interface. The sections given to the
 * constructor are the only stored order: the flat lists are joined from them on request, and the
 * browsing calls wrap either the joined list or the single sections as media entities. No
 * sectioned view is offered, so browsing relies on entitiesFor and entitySectionsFor.
 */
#include "TolvaCore/Library/Export/PortableLibrary.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include <algorithm>

namespace Tolva {

namespace {

// The new list shares the entities with the sections; only the pointers are copied. [a, b], [],
// [c] gives [a, b, c]. As each call builds another vector, iterators must come from one kept
// result, not from two calls.
template <typename Entity>
std::vector<std::shared_ptr<Entity>> concatenated(const std::vector<std::vector<std::shared_ptr<Entity>>>& sections)
{
    std::vector<std::shared_ptr<Entity>> all;
    for (const auto& section : sections)
        all.insert(all.end(), section.begin(), section.end());
    return all;
}

} // namespace

PortableLibrary::PortableLibrary(std::vector<ArtistList> sortedArtists, std::vector<AlbumList> sortedAlbums,
                                 std::vector<SongList> sortedSongs, PlaylistList playlists, bool isPrivate)
    : isPrivate_(isPrivate), sortedArtists_(std::move(sortedArtists)), sortedAlbums_(std::move(sortedAlbums)),
      sortedSongs_(std::move(sortedSongs)), playlists_(std::move(playlists))
{
}

std::shared_ptr<const PortableLibrary> PortableLibrary::empty()
{
    // A vector of size 1 holds one default-made, empty section. The static local is initialised
    // once, even when several threads call first.
    static const auto library = std::make_shared<const PortableLibrary>(
        std::vector<ArtistList>(1), std::vector<AlbumList>(1), std::vector<SongList>(1), PlaylistList(), false);
    return library;
}

bool PortableLibrary::isEmpty() const
{
    // Only songs count: a library with playlists or albums but no songs is empty. It is also empty
    // with no sections at all, since all_of is true for an empty range.
    return std::all_of(sortedSongs_.begin(), sortedSongs_.end(), [](const SongList& section) { return section.empty(); });
}

ArtistList PortableLibrary::artists() const
{
    return concatenated(sortedArtists_);
}

AlbumList PortableLibrary::albums() const
{
    return concatenated(sortedAlbums_);
}

SongList PortableLibrary::songs() const
{
    return concatenated(sortedSongs_);
}

std::shared_ptr<const SectionedLibraryView> PortableLibrary::sectionedViewFor(LibrarySection) const
{
    return nullptr;
}

bool PortableLibrary::prefersSectionedViewFor(LibrarySection) const
{
    return false;
}

BrowsableLibrary::MediaEntityList PortableLibrary::entitiesFor(LibrarySection section) const
{
    switch (section) {
    case LibrarySection::songs: return entityList(songs());
    case LibrarySection::albums: return entityList(albums());
    case LibrarySection::artists: return entityList(artists());
    case LibrarySection::playlists: return entityList(playlists_);
    // These kinds are listed rather than left to a default, so the compiler can warn when a
    // section kind is added and not handled.
    case LibrarySection::genres:
    case LibrarySection::composers:
    case LibrarySection::years: break;
    }
    return {};
}

std::vector<BrowsableLibrary::MediaEntityList> PortableLibrary::entitySectionsFor(LibrarySection section) const
{
    const auto sectioned = [](const auto& sections) {
        std::vector<MediaEntityList> entities;
        entities.reserve(sections.size());
        for (const auto& entitySection : sections)
            entities.push_back(entityList(entitySection));
        return entities;
    };
    // Songs in sections [a, b] and [c] come back as two lists, where entitiesFor gives one list of
    // three. A library made with no sections gives no lists here.
    switch (section) {
    case LibrarySection::songs: return sectioned(sortedSongs_);
    case LibrarySection::albums: return sectioned(sortedAlbums_);
    case LibrarySection::artists: return sectioned(sortedArtists_);
    case LibrarySection::playlists:
    case LibrarySection::genres:
    case LibrarySection::composers:
    case LibrarySection::years: break;
    }
    // The braces make the flat list the single section; for genres, composers and years that
    // section is empty.
    return {entitiesFor(section)};
}

} // namespace Tolva
