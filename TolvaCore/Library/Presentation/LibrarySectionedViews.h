#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"
#include "TolvaCore/Library/Presentation/SectionedLibraryView.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Tolva {

class IndexedCollation;

// Sectioned views of all songs, albums or artists built from one query of identifiers and sort texts,
// without making an entity: each row goes to the index section of its collation text (its leading
// article stripped) and keeps the statement's order there. These answer screens: none (not an empty
// view) while a restore restart is awaited, without a database, or when the statement fails (logged as
// "<operation> failed: <error>"). An empty library gives a view whose sections are all empty.
//
// A built view is immutable, so each kind is built once per library version (and collation and album
// order) and handed out again until the next change: its sort keys are read and placed once per
// version, not at every screen refresh. Any thread; the kept views are swapped under a mutex.
class LibrarySectionedViews {
public:
    explicit LibrarySectionedViews(LibraryContext& context);
    using ViewPtr = std::shared_ptr<const SectionedLibraryView>;

    // Visible songs by title, artist and album.
    ViewPtr sectionedSongs();
    // Valid artists by name.
    ViewPtr sectionedArtists();
    ViewPtr sectionedAlbumsByTitle();
    // Albums grouped by their artist (compilations under the various-artists text), the artist's
    // albums in the order of "Album sorting in artist".
    ViewPtr sectionedAlbumsByArtist();
    // By "Album sorting in library": by title (also for values outside the known ones), by artist, or
    // none for the date, year and shuffled orders (the caller sorts entities itself).
    ViewPtr sectionedAlbums();

private:
    enum class Kind { songs, artists, albumsByTitle, albumsByArtist };
    // A built view with what it was built for.
    struct Kept {
        std::uint64_t version = 0;
        std::shared_ptr<const IndexedCollation> collation;
        qint64 order = 0;
        ViewPtr view;
    };
    // The kept view of the kind when it was built for these, else the built one, kept under the version
    // read before the build.
    template <class Build>
    ViewPtr kept(Kind kind, qint64 order, Build build);

    // `rowsOf` gives the rows of the view in display order: each an identifier and its collation text
    // before the article is stripped.
    template <class Query>
    ViewPtr view(const char* failureText, Query rowsOf, SectionedLibraryView::Materialise materialise) const;
    LibraryContext& context_;
    std::mutex keptMutex_;
    Kept kept_[4];
};

} // namespace Tolva
