/*
 * Orders albums and songs for display and divides album lists into sections.
 * sortedAlbumsWithSections reads the saved order on each call and hands the list to one helper,
 * which returns the full order together with the sections it falls into. The artist order first
 * groups albums by artist, then uses albumsInArtistOrder within each group. songsInAlbumOrder
 * instead ranks songs by where their album stands in a list the caller has already ordered. Input
 * lists are copied, never reordered in place, and apart from the shuffle the sorts written here
 * are stable, so ties keep their input order.
 */
#include "TolvaCore/Library/Presentation/Sorting.h"

#include "TolvaCore/Library/Presentation/IndexedCollation.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedPrefixes.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace Tolva::Sorting {

namespace {

// A strict comparison, as std::stable_sort requires: for equal sort keys neither album precedes
// the other, so they stay in input order.
bool precedesByName(const AlbumPtr& a, const AlbumPtr& b)
{
    return VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare(a->sortKey(), b->sortKey()) < 0;
}

// Newest first: albums without a year after those with a positive year, equal years by name.
bool precedesNewestFirst(const AlbumPtr& a, const AlbumPtr& b)
{
    // A missing year becomes 0, so years none, 1999 and 2005 come out here as 2005, 1999, none.
    const int yearA = a->releaseYear().value_or(0);
    const int yearB = b->releaseYear().value_or(0);
    return yearA != yearB ? yearA > yearB : precedesByName(a, b);
}

// The same 0 for a missing year puts those albums at the front here: none, 1999, 2005.
bool precedesOldestFirst(const AlbumPtr& a, const AlbumPtr& b)
{
    const int yearA = a->releaseYear().value_or(0);
    const int yearB = b->releaseYear().value_or(0);
    return yearA != yearB ? yearA < yearB : precedesByName(a, b);
}

} // namespace

std::optional<NonString> nonStringFromRawValue(qint64 rawValue)
{
    // The bounds are compared as 64-bit values before the cast, so a large or negative stored
    // number is rejected rather than narrowed. The test covers a range, so it relies on the
    // enumerators being consecutive: 2, 3 and 4 pass.
    if (rawValue < qint64(NonString::dateAdded) || rawValue > qint64(NonString::favorite))
        return std::nullopt;
    return NonString(rawValue);
}

QString albumSortingTitle(Album::Sorting sorting)
{
    const QString metadata = QStringLiteral("Metadata");
    switch (sorting) {
    case Album::Sorting::albumTitle:
        return VeskKitCore::localizedString(QStringLiteral("Sort.ByAlbumTitle"), metadata);
    case Album::Sorting::artistName:
        return VeskKitCore::localizedString(QStringLiteral("Sort.ByArtistName"), metadata);
    case Album::Sorting::dateAdded:
        return VeskKitCore::localizedString(QStringLiteral("Sort.ByRecentlyAdded"), metadata);
    case Album::Sorting::releaseYear:
        return VeskKitCore::localizedString(QStringLiteral("Sort.ByReleaseYear"), metadata);
    // Leaves the switch for the return below it, which looks in another string table than the sort
    // titles do.
    case Album::Sorting::shuffle:
        break;
    }
    return VeskKitCore::localizedString(QStringLiteral("Shuffle"), QStringLiteral("PlayerView"));
}

AlbumList albumsInArtistOrder(const AlbumList& albums, std::optional<qint64> mode)
{
    AlbumList ordered = albums;
    // An empty optional equals neither 0 nor 1, so a missing mode reaches the name order without a
    // test of its own.
    if (mode == 0)
        std::stable_sort(ordered.begin(), ordered.end(), precedesNewestFirst);
    else if (mode == 1)
        std::stable_sort(ordered.begin(), ordered.end(), precedesOldestFirst);
    else
        std::stable_sort(ordered.begin(), ordered.end(), precedesByName);
    return ordered;
}

// Works by giving each song a rank, its album's index in `albums`, and sorting by rank before
// anything else. With albums [X, Y], a song of Y ranks 1, a song of X ranks 0, one without a key
// -1 and one of an unlisted album the largest int, giving: no key, X, Y, unlisted.
SongList songsInAlbumOrder(const SongList& songs, const AlbumList& albums)
{
    QHash<QString, int> positions;
    for (int index = 0; index < static_cast<int>(albums.size()); ++index) {
        const Album& album = *albums[index];
        // Albums that yield no key are not entered. If two albums share a key, the later index
        // replaces the earlier one.
        if (const auto key = AlbumRow::makeKey(album.title(), album.artistName(), album.isCompilation()))
            positions.insert(*key, index);
    }
    struct Ranked {
        int rank;
        QString albumTitle;
        int disc;
        int track;
        SongPtr song;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(songs.size());
    for (const SongPtr& song : songs) {
        // The key must be built from the same three parts as the album's above, or the lookup
        // would miss.
        const auto key = AlbumRow::makeKey(song->albumTitle(), song->albumArtistName(), song->isPartOfCompilation());
        const int rank = !key ? -1 : positions.value(*key, std::numeric_limits<int>::max());
        // The title matters most for songs of unlisted albums: they all share one rank, and
        // without it their discs and tracks would interleave.
        ranked.push_back({rank, song->albumTitle().value_or(QString()).toLower(), song->discNumber(),
                          song->albumTrackNumber(), song});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.albumTitle != b.albumTitle)
            return a.albumTitle < b.albumTitle;
        if (a.disc != b.disc)
            return a.disc < b.disc;
        return a.track < b.track;
    });
    SongList ordered;
    ordered.reserve(ranked.size());
    // The songs can be moved out because `ranked` is not read again.
    for (Ranked& entry : ranked)
        ordered.push_back(std::move(entry.song));
    return ordered;
}

namespace {

using SortedAlbums = std::pair<AlbumList, std::vector<AlbumList>>;
using VeskKitCore::LocalizedPrefixes::strippingPrefix;

// Albums with the value a split asks about, each read once (an album's date reads its songs).
template <class Value>
struct Keyed {
    AlbumPtr album;
    Value value;
};

// Those albums that have a value, greatest value first and equal values by name, then those without,
// by name: the two sections of the date and year orders.
template <class Value, class Read>
SortedAlbums splitByValue(const AlbumList& albums, Read read)
{
    std::vector<Keyed<Value>> valued;
    AlbumList unvalued;
    for (const AlbumPtr& album : albums) {
        // The value is kept beside the album so that the sort's many comparisons need not read it
        // again.
        if (std::optional<Value> value = read(*album))
            valued.push_back({album, *std::move(value)});
        else
            unvalued.push_back(album);
    }
    std::stable_sort(valued.begin(), valued.end(), [](const Keyed<Value>& a, const Keyed<Value>& b) {
        return a.value != b.value ? a.value > b.value : precedesByName(a.album, b.album);
    });
    AlbumList first;
    first.reserve(valued.size());
    for (Keyed<Value>& entry : valued)
        first.push_back(std::move(entry.album));
    AlbumList second = VeskKitCore::LocalizedPrefixes::sorted(std::move(unvalued));
    // `first` is copied here because it is still needed as a section of its own. Both sections are
    // returned even when empty, so index 0 is always the albums with a value and index 1 those
    // without.
    AlbumList ordered = first;
    ordered.insert(ordered.end(), second.begin(), second.end());
    return {std::move(ordered), {std::move(first), std::move(second)}};
}

QString artistText(const Album& album)
{
    if (auto name = album.artistName())
        return *std::move(name);
    return album.isCompilation() ? EntityStrings::variousArtists() : EntityStrings::unknownArtist();
}

// Grouped by artist text (groups in name order of their texts, without articles), each group in the
// in-artist order; sectioned by the artist's initial.
SortedAlbums byArtist(const AlbumList& albums)
{
    // Read once, so all groups of one call use the same in-artist order.
    const qint64 inArtistMode = VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInArtist());
    struct Group {
        QString strippedArtist;
        AlbumList albums;
    };
    std::vector<Group> groups;
    // Holds indices into `groups` rather than pointers, since push_back may move the groups in
    // memory.
    QHash<QString, std::size_t> groupOfArtist;
    for (const AlbumPtr& album : albums) {
        const QString artist = artistText(*album);
        auto found = groupOfArtist.constFind(artist);
        if (found == groupOfArtist.constEnd()) {
            found = groupOfArtist.insert(artist, groups.size());
            groups.push_back({strippingPrefix(artist), {}});
        }
        groups[*found].albums.push_back(album);
    }
    // Grouping used the full text but sorting uses the stripped one. If "The" is stripped, "The
    // Doors" and "Doors" compare equal yet remain two unmixed groups, in the order first met.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare(a.strippedArtist, b.strippedArtist) < 0;
    });
    AlbumList ordered;
    std::vector<QString> texts;
    ordered.reserve(albums.size());
    texts.reserve(albums.size());
    for (const Group& group : groups) {
        // albumsInArtistOrder returns a fresh list, so moving out of it leaves the group
        // untouched.
        for (AlbumPtr& album : albumsInArtistOrder(group.albums, inArtistMode)) {
            ordered.push_back(std::move(album));
            // One text per album, pushed in step with `ordered`: sectioned() is handed the two
            // side by side.
            texts.push_back(group.strippedArtist);
        }
    }
    // The sections must be made before `ordered` is moved into the result on the next line.
    auto sections = IndexedCollation::current()->sectioned(ordered, texts);
    return {std::move(ordered), std::move(sections)};
}

// Unlike byArtist, which fixes the order itself and asks only for sections, this passes the albums
// in input order and takes both order and sections from collated().
SortedAlbums byTitle(const AlbumList& albums)
{
    std::vector<QString> texts;
    texts.reserve(albums.size());
    for (const AlbumPtr& album : albums)
        texts.push_back(strippingPrefix(album->sortName()));
    return IndexedCollation::current()->collated(albums, texts);
}

// The one section holds the same shuffled order as the full list; an empty input still gives one
// section, an empty one.
SortedAlbums shuffled(const AlbumList& albums)
{
    AlbumList ordered = albums;
    std::shuffle(ordered.begin(), ordered.end(), *QRandomGenerator::global());
    return {ordered, {ordered}};
}

} // namespace

std::pair<AlbumList, std::vector<AlbumList>> sortedAlbumsWithSections(const AlbumList& albums)
{
    const auto sorting = Album::sortingFromRawValue(
        VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInLibrary()));
    // A stored number that names no sorting falls back to the title order here.
    switch (sorting.value_or(Album::Sorting::albumTitle)) {
    case Album::Sorting::artistName:
        return byArtist(albums);
    case Album::Sorting::dateAdded:
        return splitByValue<QDateTime>(albums, [](const Album& album) { return album.dateAdded(); });
    case Album::Sorting::releaseYear:
        return splitByValue<int>(albums, [](const Album& album) { return album.releaseYear(); });
    case Album::Sorting::shuffle:
        return shuffled(albums);
    case Album::Sorting::albumTitle:
        break;
    }
    return byTitle(albums);
}

} // namespace Tolva::Sorting
