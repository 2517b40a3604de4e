#pragma once

#include "TolvaCore/Library/Presentation/BrowsableLibrary.h"
#include "TolvaCore/Library/Context/LibraryContext.h"

#include <memory>

namespace Tolva {

class LibraryReadCaches;
class LibraryLists;
class LibrarySections;
class LibrarySectionedViews;
class LibraryPlaylists;

class PortableArchivableLibrary;

// The library's answers to the browsing screens, and its portable snapshot.
class LibraryBrowsing : public BrowsableLibrary {
public:
    LibraryBrowsing(LibraryContext& context, LibraryReadCaches& caches, LibraryLists& lists, LibrarySections& sections, LibrarySectionedViews& views, LibraryPlaylists& playlists);
    // Songs and artists as sectioned views; albums too while they are sorted by title or artist;
    // playlists, genres, composers and years as entity lists.
    std::shared_ptr<const SectionedLibraryView> sectionedViewFor(LibrarySection section) const override;
    bool prefersSectionedViewFor(LibrarySection section) const override;
    MediaEntityList entitiesFor(LibrarySection section) const override;
    std::vector<MediaEntityList> entitySectionsFor(LibrarySection section) const override;

    // A snapshot of the library in archived entities, as it may leave the device (no hidden song, no
    // favourite or skip flag). Throws LibraryError when the songs cannot be read or no database is open,
    // LibraryExportError before the playlists are known: never a snapshot with pieces missing.
    std::shared_ptr<PortableArchivableLibrary> makePortableLibrary();

private:
    LibraryContext& context_;
    LibraryReadCaches& caches_;
    LibraryLists& lists_;
    LibrarySections& sections_;
    LibrarySectionedViews& views_;
    LibraryPlaylists& playlists_;
};

} // namespace Tolva
