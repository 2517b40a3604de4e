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
class LibrarySearch;

// Sectioned views of all songs, albums or artists built from one query of identifiers and sort texts,
// without making an entity: each row goes to the index section of its collation text (its leading
// article stripped) and keeps the statement's order there. These answer screens: none (not an empty
// view) while a restore restart is awaited, without a database, or when the statement fails (logged as
// "<operation> failed: <error>"). An empty library gives a view whose sections are all empty.
//
// A built view is immutable, so each kind is built once per library version (and collation and album
// order) and handed out again until the next change: its sort keys are read and placed once per
// version, not at every screen refresh. After changes that name their songs, the views are brought up
// to date instead of read again: the songs view moves those songs' rows alone, and the albums by title
// and the artists, which depend only on the songs' album and artist columns, carry over unread when the
// search's title index finds those columns left alone (an edit of a title, a play). Any thread; the
// kept views are swapped under a mutex.
class LibrarySectionedViews {
public:
    LibrarySectionedViews(LibraryContext& context, LibrarySearch& search);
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
    // read before the build. One build of a kind runs at a time: a caller that comes while another
    // builds waits for it, then finds its view kept or brings that one up to date, instead of reading
    // every row beside it (a launch asks for the Songs list several times while its first build runs).
    template <class Build>
    ViewPtr kept(Kind kind, qint64 order, Build build);
    // The kept view of the kind when it was built for these, else none; `held` gets what is kept.
    ViewPtr keptCurrent(Kind kind, qint64 order, std::uint64_t version,
                        const std::shared_ptr<const IndexedCollation>& collation, Kept* held = nullptr);
    // The held view brought up to the current version without reading every row, else none.
    ViewPtr broughtUpToDate(Kind kind, const Kept& held, const IndexedCollation& collation);
    // The songs view held from `version` patched with the songs changed since, when the changes named
    // them all and are few; else none.
    ViewPtr patchedSongs(const SectionedLibraryView& held, std::uint64_t version, const IndexedCollation& collation);
    // More changed songs than this are read afresh with the rest.
    static constexpr qsizetype maximumPatchedSongs = 256;

    // `rowsOf` gives the rows of the view in display order: each an identifier and its collation text
    // before the article is stripped.
    template <class Query>
    ViewPtr view(const char* failureText, Query rowsOf, SectionedLibraryView::Materialise materialise) const;
    LibraryContext& context_;
    LibrarySearch& search_;
    std::mutex keptMutex_;
    Kept kept_[4];
    // Held for the whole of a build of a kind, never while holding keptMutex_.
    std::mutex buildMutexes_[4];
};

} // namespace Tolva
