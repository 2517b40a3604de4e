#pragma once

#include "TolvaCore/Library/BrowsableLibrary.h"
#include "TolvaCore/Library/LibraryState.h"

#include <memory>

namespace Tolva {

class PortableArchivableLibrary;

// The library's answers to the browsing screens, and its portable snapshot.
class LibraryBrowsing : public virtual LibraryState, public BrowsableLibrary {
public:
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

protected:
    LibraryBrowsing() = default;
};

} // namespace Tolva
