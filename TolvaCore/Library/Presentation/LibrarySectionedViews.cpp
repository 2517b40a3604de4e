/*
 * Builds the sectioned lists of songs, artists and albums from database rows and keeps the latest
 * view of each kind. The public methods go through kept(), which hands out the held view while
 * entity cache version, collation and order still match, else tries to bring it up to date, else
 * builds anew. A view holds identifiers and collation texts; entities are looked up through a
 * materialiser. Builds of one kind are serialised by that kind's build mutex, while keptMutex_ is
 * held only to read or swap a slot and is taken after the build mutex when both are needed.
 */
#include "TolvaCore/Library/Presentation/LibrarySectionedViews.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryInternals.h"
#include "TolvaCore/Library/Presentation/IndexedCollation.h"
#include "TolvaCore/Library/Presentation/SongSections.h"
#include "TolvaCore/Library/Presentation/SongsViewPatch.h"
#include "TolvaCore/Library/Reading/CanonicalText.h"
#include "TolvaCore/Library/Reading/LibrarySearch.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/BackgroundRelease.h"
#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <algorithm>

namespace Tolva {

LibrarySectionedViews::LibrarySectionedViews(LibraryContext& context, LibrarySearch& search)
    : context_(context), search_(search)
{
}

namespace {

using VeskKitCore::LocalizedPrefixes::strippingPrefix;
using AlbumWithArtist = BrowseQueries::AlbumKeyWithArtist;

// The identifier goes unchanged to the materialiser's lookup; the collation text loses its prefix
// in view() and then picks the section.
struct Row {
    QString identifier;
    QString collationText;
};

// Finds the entity of a row through the library while it lives (the view holds it weakly).
template <class Entity>
SectionedLibraryView::Materialise materialiser(std::weak_ptr<Library> weak,
                                               std::shared_ptr<Entity> (*lookup)(Library&, const QStringList&, qsizetype))
{
    // The library is locked for one lookup only; once it is gone, rows give null.
    return [weak = std::move(weak), lookup](const QStringList& page, qsizetype index) -> MediaEntityPtr {
        const auto library = weak.lock();
        return library ? MediaEntityPtr(lookup(*library, page, index)) : nullptr;
    };
}

// A song the library does not hold brings its page along in one batch, which the entity cache keeps
// warm for the rows that follow.
SongPtr songById(Library& library, const QStringList& page, qsizetype index)
{
    if (SongPtr held = libraryContext(library).entityCache().songFor(page[index]))
        return held;
    // Matched by identifier, so neither the order nor the completeness of the batch matters; a
    // song that is not in it gives null.
    for (SongPtr& song : library.lookups().songsForIds(std::vector<QString>(page.begin(), page.end())))
        if (song->identifier() == page[index])
            return std::move(song);
    return nullptr;
}
AlbumPtr albumByKey(Library& library, const QStringList& page, qsizetype index)
{
    return library.lookups().albumForKey(page[index]);
}
ArtistPtr artistByName(Library& library, const QStringList& page, qsizetype index)
{
    return library.lookups().cachedArtistNamed(page[index]);
}

// Takes the items by value and moves their strings out. The two member pointers must name
// different members, or the second move would find a string already taken.
template <class Item>
std::vector<Row> rowsFrom(std::vector<Item> items, QString Item::*identifier, QString Item::*collationText)
{
    std::vector<Row> rows;
    rows.reserve(items.size());
    for (Item& item : items)
        rows.push_back({std::move(item.*identifier), std::move(item.*collationText)});
    return rows;
}

// One artist's albums in the order of "Album sorting in artist": 0 newest year first, 1 oldest first,
// anything else by title; a missing year counts as 0, titles compare without their article.
void orderWithinArtist(std::vector<AlbumWithArtist>::iterator begin, std::vector<AlbumWithArtist>::iterator end,
                       qint64 mode)
{
    // Holds each title already stripped, so the sort does not strip it again at every comparison.
    // The pointers stay valid because the albums are not moved until sorting is over.
    struct Keyed {
        AlbumWithArtist* album;
        QString strippedTitle;
        int year;
    };
    std::vector<Keyed> keyed;
    for (auto album = begin; album != end; ++album)
        keyed.push_back({&*album, strippingPrefix(album->title), album->releaseYear.value_or(0)});
    // For the years 1999, missing and 2005, mode 0 gives 2005, 1999, missing and mode 1 gives
    // missing, 1999, 2005. Equal years fall through to the title, and equal titles keep the order
    // they came in.
    std::stable_sort(keyed.begin(), keyed.end(), [mode](const Keyed& a, const Keyed& b) {
        if (mode == 0 && a.year != b.year)
            return a.year > b.year;
        if (mode == 1 && a.year != b.year)
            return a.year < b.year;
        return VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare(a.strippedTitle, b.strippedTitle) < 0;
    });
    // Collected aside first: moving straight into the range would overwrite albums that still wait
    // for their turn.
    std::vector<AlbumWithArtist> ordered;
    ordered.reserve(keyed.size());
    for (const Keyed& entry : keyed)
        ordered.push_back(std::move(*entry.album));
    std::move(ordered.begin(), ordered.end(), begin);
}

} // namespace

// Splits rows into sections in two passes, one to choose and count, one to fill. Nothing is sorted
// here: within a section rows keep the order `rowsOf` gave them, so that must already be the
// display order.
template <class Query>
LibrarySectionedViews::ViewPtr LibrarySectionedViews::view(const char* failureText, Query rowsOf,
                                                           SectionedLibraryView::Materialise materialise) const
{
    return context_.answering(QString::fromUtf8(failureText), ViewPtr(), [&](const LibraryDatabase& database) -> ViewPtr {
        std::vector<Row> rows = rowsOf(database);
        // One collation serves the titles, the section count and the lookup, so a locale change
        // midway cannot mix two sets of sections. The count is at least one, because "#" is always
        // among the titles.
        const auto collation = IndexedCollation::current();
        const auto sectionCount = static_cast<std::size_t>(collation->sectionCount());
        std::vector<QStringList> identifiers(sectionCount);
        std::vector<QStringList> collationStrings(sectionCount);
        // Sections are sized before they are filled, so no list grows by copying itself.
        SectionLookup sectionOf(*collation);
        // Remembers each row's section for the second pass. The lookup resolves undecided texts
        // itself and gives no negative section, so the unsigned type is enough.
        std::vector<std::uint16_t> sectionOfRow(rows.size());
        std::vector<qsizetype> sizes(sectionCount);
        for (std::size_t index = 0; index < rows.size(); ++index) {
            // Must come before the lookup: where "The " is a prefix, "The River" is filed under R.
            // The text is changed in place, so the view receives the stripped form as well.
            VeskKitCore::LocalizedPrefixes::stripPrefix(rows[index].collationText);
            sectionOfRow[index] = static_cast<std::uint16_t>(sectionOf.sectionFor(rows[index].collationText));
            ++sizes[sectionOfRow[index]];
        }
        for (std::size_t section = 0; section < sectionCount; ++section) {
            identifiers[section].reserve(sizes[section]);
            collationStrings[section].reserve(sizes[section]);
        }
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const std::size_t section = sectionOfRow[index];
            identifiers[section] << std::move(rows[index].identifier);
            collationStrings[section] << std::move(rows[index].collationText);
        }
        return std::make_shared<const SectionedLibraryView>(collation->sectionTitles(), std::move(identifiers),
                                                            std::move(collationStrings), std::move(materialise));
    });
}

// Returns the kept view only if version, collation and order all match. Otherwise it copies the
// slot to `held`, so the caller can work from it after the lock is released.
LibrarySectionedViews::ViewPtr LibrarySectionedViews::keptCurrent(Kind kind, qint64 order, std::uint64_t version,
                                                                  const std::shared_ptr<const IndexedCollation>& collation,
                                                                  Kept* held)
{
    std::lock_guard lock(keptMutex_);
    const Kept& slot = kept_[static_cast<std::size_t>(kind)];
    // Comparing collation pointers is enough, as IndexedCollation::current() hands out the same
    // object until the locale changes.
    if (slot.view && slot.version == version && slot.collation == collation && slot.order == order)
        return slot.view;
    if (held)
        *held = slot;
    return nullptr;
}

template <class Build>
LibrarySectionedViews::ViewPtr LibrarySectionedViews::kept(Kind kind, qint64 order, Build build)
{
    if (context_.isAwaitingRestoreRestart())
        return nullptr;
    // A first look without the build mutex, so a request for a current view does not wait behind a
    // running build.
    if (ViewPtr current = keptCurrent(kind, order, context_.entityCache().version(), IndexedCollation::current()))
        return current;
    // One mutex per kind: a second caller for the same kind waits here and then finds the view
    // just built, while other kinds build in parallel.
    std::lock_guard building(buildMutexes_[static_cast<std::size_t>(kind)]);
    // Read again once the build before this one, if any, is kept.
    const std::uint64_t version = context_.entityCache().version();
    // Version and collation are taken before the build reads the database. If the version goes
    // from 7 to 8 during the build, the view is kept as 7 and the next request renews it.
    const auto collation = IndexedCollation::current();
    Kept held;
    if (ViewPtr current = keptCurrent(kind, order, version, collation, &held))
        return current;
    // Views let go elsewhere meanwhile wait to be freed until this build has ended.
    const VeskKitCore::LargeBuild large;
    ViewPtr built;
    // Another collation or order would move rows that did not change themselves, so only a view
    // that is merely older can be brought forward. A null answer leads to the full build.
    if (held.view && held.collation == collation && held.order == order && held.version < version)
        built = broughtUpToDate(kind, held, *collation);
    if (!built)
        built = build();
    // A view that failed is not kept; nor one overtaken by a newer build meanwhile.
    if (built) {
        // Declared before the lock, the replaced view is freed after the lock is let go, by this building
        // thread: handed to another thread, its frees would contend for the allocator with the next build.
        ViewPtr replaced;
        std::lock_guard lock(keptMutex_);
        Kept& slot = kept_[static_cast<std::size_t>(kind)];
        // An equal version is replaced too, since the album order or the collation can change
        // while the version stays the same.
        if (!slot.view || slot.version <= version)
            replaced = std::exchange(slot, Kept{version, collation, order, built}).view;
    }
    return built;
}

LibrarySectionedViews::ViewPtr LibrarySectionedViews::broughtUpToDate(Kind kind, const Kept& held,
                                                                      const IndexedCollation& collation)
{
    switch (kind) {
    case Kind::albumsByTitle:
    case Kind::artists:
        // The same view is returned, and kept() stores it under the new version, so the next
        // request passes the quick check.
        return search_.groupingsUnchangedSince(held.version) ? held.view : nullptr;
    case Kind::songs:
        return patchedSongs(*held.view, held.version, collation);
    case Kind::albumsByArtist:
        // It orders an artist's albums by year as well, which the title index does not see.
        break;
    }
    return nullptr;
}

LibrarySectionedViews::ViewPtr LibrarySectionedViews::patchedSongs(const SectionedLibraryView& held,
                                                                   std::uint64_t version, const IndexedCollation& collation)
{
    const auto since = context_.entityCache().changesSince(version);
    // Each of these cases gives null and so a full build: no record of the changes, changes not
    // tied to named songs, no song named at all, or more songs than are worth patching.
    if (!since || since->unnamedUserData || since->songIDs.isEmpty() || since->songIDs.size() > maximumPatchedSongs)
        return nullptr;
    return context_.answering(QStringLiteral("sectionedSongs patch failed: "), ViewPtr(), [&](const LibraryDatabase& database) {
        // Filled by the callback; if that does not run, it stays null and the full build takes
        // over.
        ViewPtr patched;
        database.browse().placeSongs(
            std::vector<QString>(since->songIDs.begin(), since->songIDs.end()),
            [&](std::vector<BrowseQueries::PlacedSongKey> placed, const BrowseQueries::OrderKeyOfRow& orderKeyOf) {
                patched = patchedSongsView(held, since->songIDs, std::move(placed), orderKeyOf, collation);
            });
        return patched;
    });
}

LibrarySectionedViews::ViewPtr LibrarySectionedViews::sectionedSongs()
{
    // Songs have no order setting, hence the constant 0. They bypass view() because sectionSongs
    // already returns them split into sections, along with rows that the other kinds' views are
    // built without.
    return kept(Kind::songs, 0, [this] {
        return context_.answering(
            QStringLiteral("sectionedSongs failed: "), ViewPtr(), [&](const LibraryDatabase& database) -> ViewPtr {
                const auto collation = IndexedCollation::current();
                SongSections songs = sectionSongs(database.browse(), *collation);
                return std::make_shared<const SectionedLibraryView>(
                    collation->sectionTitles(), std::move(songs.identifiers), std::move(songs.collationStrings),
                    materialiser(context_.weakLibrary(), songById), std::move(songs.rows));
            });
    });
}

LibrarySectionedViews::ViewPtr LibrarySectionedViews::sectionedArtists()
{
    return kept(Kind::artists, 0, [this] { return view(
        "sectionedArtists failed: ",
        [](const LibraryDatabase& database) {
            std::vector<Row> rows;
            // The name is both lookup key and collation text; view() strips only the second copy,
            // so artistByName still gets the full name.
            for (const QString& name : database.browse().artistNames())
                rows.push_back({name, name});
            return rows;
        },
        materialiser(context_.weakLibrary(), artistByName)); });
}

LibrarySectionedViews::ViewPtr LibrarySectionedViews::sectionedAlbumsByTitle()
{
    return kept(Kind::albumsByTitle, 0, [this] { return view(
        "sectionedAlbumsByTitle failed: ",
        [](const LibraryDatabase& database) {
            return rowsFrom(database.browse().albumKeysSortedByTitle(), &BrowseQueries::AlbumKeyAndTitle::albumKey,
                            &BrowseQueries::AlbumKeyAndTitle::title);
        },
        materialiser(context_.weakLibrary(), albumByKey)); });
}

LibrarySectionedViews::ViewPtr LibrarySectionedViews::sectionedAlbumsByArtist()
{
    // Read once, so the order the view is kept under is the one its albums were sorted by.
    const qint64 mode = VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInArtist());
    return kept(Kind::albumsByArtist, mode, [this, mode] { return view(
        "sectionedAlbumsByArtist failed: ",
        [mode](const LibraryDatabase& database) {
            std::vector<AlbumWithArtist> albums = database.browse().albumKeysWithArtist();
            std::vector<Row> rows;
            rows.reserve(albums.size());
            // Runs of one artist in statement order; a name that comes back later starts a new run.
            for (auto start = albums.begin(); start != albums.end();) {
                // A copy, because orderWithinArtist moves the albums of the run about. It also
                // gives the whole run one collation text, so the run stays in one section even if
                // its spellings differ.
                const QString artist = start->artistName;
                // Canonical equality keeps "é" as one character and "e" with a combining accent in
                // the same run.
                const auto end = std::find_if(start + 1, albums.end(), [&](const AlbumWithArtist& album) {
                    return !canonicallyEqual(album.artistName, artist);
                });
                orderWithinArtist(start, end, mode);
                for (auto album = start; album != end; ++album)
                    rows.push_back({album->albumKey, artist});
                start = end;
            }
            return rows;
        },
        materialiser(context_.weakLibrary(), albumByKey)); });
}

LibrarySectionedViews::ViewPtr LibrarySectionedViews::sectionedAlbums()
{
    const auto sorting =
        Album::sortingFromRawValue(VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInLibrary()));
    // An unknown stored order counts as by title. Orders by date, year or shuffle have no letters
    // to section by and give null.
    switch (sorting.value_or(Album::Sorting::albumTitle)) {
    case Album::Sorting::albumTitle:
        return sectionedAlbumsByTitle();
    case Album::Sorting::artistName:
        return sectionedAlbumsByArtist();
    case Album::Sorting::dateAdded:
    case Album::Sorting::releaseYear:
    case Album::Sorting::shuffle:
        break;
    }
    return nullptr;
}

} // namespace Tolva
