/*
 * Answers each library section either with a sectioned view, for songs, artists and albums ordered
 * by name, or with plain entity lists for the rest. The album order is read from the defaults at
 * every call, and sectionedViewFor and prefersSectionedViewFor judge it by the same helper so that
 * their answers agree. The views and lists themselves come from the collaborators passed in, which
 * are held by reference and must outlive this object. The portable snapshot is put together from
 * the same collaborators.
 */
#include "TolvaCore/Library/Presentation/LibraryBrowsing.h"

#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaCore/Library/Reading/LibraryLists.h"
#include "TolvaCore/Library/Presentation/LibrarySections.h"
#include "TolvaCore/Library/Presentation/LibrarySectionedViews.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Export/PortableSnapshotBuilder.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva {

LibraryBrowsing::LibraryBrowsing(LibraryContext& context, LibraryReadCaches& caches, LibraryLists& lists, LibrarySections& sections, LibrarySectionedViews& views, LibraryPlaylists& playlists)
    : context_(context), caches_(caches), lists_(lists), sections_(sections), views_(views), playlists_(playlists)
{
}

namespace {

// The album order of the album list; none for a stored value outside the known orders.
std::optional<Album::Sorting> albumSorting()
{
    return Album::sortingFromRawValue(VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInLibrary()));
}

// An unknown stored order counts as sectioned by name, which matches sectionedViewFor falling back
// to the title view for it.
bool albumsAreSectionedByName(const std::optional<Album::Sorting>& sorting)
{
    return !sorting || *sorting == Album::Sorting::albumTitle || *sorting == Album::Sorting::artistName;
}

} // namespace

std::shared_ptr<const SectionedLibraryView> LibraryBrowsing::sectionedViewFor(LibrarySection section) const
{
    switch (section) {
    case LibrarySection::songs: return views_.sectionedSongs();
    case LibrarySection::artists: return views_.sectionedArtists();
    case LibrarySection::albums: {
        const auto sorting = albumSorting();
        // Tested first because the helper below is true for the artist order as well. An unknown
        // order is not equal to artistName, passes the helper and so gets the title view.
        if (sorting == Album::Sorting::artistName)
            return views_.sectionedAlbumsByArtist();
        return albumsAreSectionedByName(sorting) ? views_.sectionedAlbumsByTitle() : nullptr;
    }
    case LibrarySection::playlists:
    case LibrarySection::genres:
    case LibrarySection::composers:
    case LibrarySection::years: break;
    }
    // Null can also come from the views themselves, for instance while a restart after a restore
    // is awaited; prefersSectionedViewFor tells the two cases apart.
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
    // Songs, albums and artists give an empty list here whatever the library holds.
    switch (section) {
    case LibrarySection::songs:
    case LibrarySection::albums:
    case LibrarySection::artists: break;
    case LibrarySection::playlists: return entityList(playlists_.allPlaylists());
    case LibrarySection::genres: return entityList(caches_.cachedGenres());
    case LibrarySection::composers: return entityList(caches_.cachedComposers());
    case LibrarySection::years: return entityList(caches_.cachedYears());
    }
    return {};
}

std::vector<BrowsableLibrary::MediaEntityList> LibraryBrowsing::entitySectionsFor(LibrarySection section) const
{
    // Playlists give three lists in a fixed order, so a caller can tell the groups by position;
    // other sections give exactly one list, which may be empty.
    if (section == LibrarySection::playlists) {
        return {entityList(playlists_.smartPlaylists()), entityList(playlists_.userPlaylists()),
                entityList(playlists_.systemLibraryPlaylists())};
    }
    return {entitiesFor(section)};
}

std::shared_ptr<PortableArchivableLibrary> LibraryBrowsing::makePortableLibrary()
{
    // Checked before any song is read, so a closed database ends the call at once.
    context_.requireDatabase("makePortableLibrary");
    PortableSnapshotBuilder builder(lists_.materializeAllSongs());
    return builder.build(PortableSnapshotBuilder::Source{
        .artistSections = sections_.sortedArtistSections(),
        .albumSections = sections_.sortedAlbumSections(),
        .songSections = sections_.sortedSongSections(),
        .playlists = PortablePlaylists::ofLibrary(context_),
    });
}

} // namespace Tolva
