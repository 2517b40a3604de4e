/*
 * Answers what a browsing screen shows for a library section, and gathers the songs, sections and
 * playlists of the portable snapshot. Songs and artists are answered by a sectioned view and get
 * an empty entity list; playlists, genres, composers and years get an entity list and a null view.
 * For albums the stored sorting decides, and it is read anew on each call, so two calls can differ
 * if the default changes between them.
 */
#include "TolvaCore/Library/LibraryBrowsing.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/PortableSnapshotBuilder.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva {

namespace {

// The album order of the album list; none for a stored value outside the known orders.
std::optional<Album::Sorting> albumSorting()
{
    return Album::sortingFromRawValue(VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInLibrary()));
}

// A stored value outside the known orders counts as title order. Artist order is true here as
// well, so sectionedViewFor has to test for it before it falls back to the view by title.
bool albumsAreSectionedByName(const std::optional<Album::Sorting>& sorting)
{
    return !sorting || *sorting == Album::Sorting::albumTitle || *sorting == Album::Sorting::artistName;
}

} // namespace

std::shared_ptr<const SectionedLibraryView> LibraryBrowsing::sectionedViewFor(LibrarySection section) const
{
    Library& library = this->library();
    switch (section) {
    case LibrarySection::songs: return library.sectionedSongs();
    case LibrarySection::artists: return library.sectionedArtists();
    case LibrarySection::albums: {
        const auto sorting = albumSorting();
        if (sorting == Album::Sorting::artistName)
            return library.sectionedAlbumsByArtist();
        return albumsAreSectionedByName(sorting) ? library.sectionedAlbumsByTitle() : nullptr;
    }
    case LibrarySection::playlists:
    case LibrarySection::genres:
    case LibrarySection::composers:
    case LibrarySection::years: break;
    }
    // Null goes with a false answer from prefersSectionedViewFor: both read the same album rule,
    // so a change to one switch needs the same change in the other.
    return nullptr;
}

bool LibraryBrowsing::prefersSectionedViewFor(LibrarySection section) const
{
    switch (section) {
    case LibrarySection::songs:
    case LibrarySection::artists: return true;
    case LibrarySection::albums: return albumsAreSectionedByName(albumSorting());
    case LibrarySection::playlists:
    case LibrarySection::genres:
    case LibrarySection::composers:
    case LibrarySection::years: break;
    }
    return false;
}

BrowsableLibrary::MediaEntityList LibraryBrowsing::entitiesFor(LibrarySection section) const
{
    Library& library = this->library();
    switch (section) {
    case LibrarySection::songs:
    case LibrarySection::albums:
    case LibrarySection::artists: break;
    case LibrarySection::playlists: return entityList(library.allPlaylists());
    case LibrarySection::genres: return entityList(library.cachedGenres());
    case LibrarySection::composers: return entityList(library.cachedComposers());
    case LibrarySection::years: return entityList(library.cachedYears());
    }
    return {};
}

std::vector<BrowsableLibrary::MediaEntityList> LibraryBrowsing::entitySectionsFor(LibrarySection section) const
{
    // Playlists give three lists in a fixed order, and an empty one keeps its place. Another
    // section becomes one list in a vector of one, so songs give a single empty list, not an empty
    // vector.
    if (section == LibrarySection::playlists) {
        const Library& library = this->library();
        return {entityList(library.smartPlaylists()), entityList(library.userPlaylists()),
                entityList(library.systemLibraryPlaylists())};
    }
    return {entitiesFor(section)};
}

std::shared_ptr<PortableArchivableLibrary> LibraryBrowsing::makePortableLibrary()
{
    requireDatabase("makePortableLibrary");
    Library& library = this->library();
    PortableSnapshotBuilder builder(library.materializeAllSongs());
    // The fields are evaluated in the order written and before build is entered, so an error while
    // gathering the playlists leaves without a snapshot having been started.
    return builder.build(PortableSnapshotBuilder::Source{
        .artistSections = library.sortedArtistSections(),
        .albumSections = library.sortedAlbumSections(),
        .songSections = library.sortedSongSections(),
        .playlists = PortablePlaylists::ofLibrary(*this),
    });
}

} // namespace Tolva
