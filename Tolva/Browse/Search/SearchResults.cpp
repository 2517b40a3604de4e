#include "Tolva/Browse/Search/SearchResults.h"

#include "Tolva/Browse/BrowseLogging.h"
#include "Tolva/Browse/Lists/SectionProviders.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryLists.h"
#include "TolvaCore/Library/Reading/LibraryLookups.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaCore/Library/Reading/LibrarySearch.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaModel/Library/SearchFolding.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>

namespace Tolva {

namespace {

// Whether the name begins with the folded query. Only the name's start is folded: folding never makes
// a text more than twice as long or shorter than its letters, so a start of twice the query's length
// and a few more holds every letter the comparison reads.
bool startsWithFolded(const QString& name, const QString& foldedQuery, qsizetype queryLength)
{
    // Plain ASCII folds to lower case: most names are compared letter by letter, with no copy.
    const auto ascii = [](QChar c) { return c.unicode() < 0x80; };
    const qsizetype length = foldedQuery.size();
    if (name.size() >= length && std::all_of(foldedQuery.begin(), foldedQuery.end(), ascii)) {
        const QStringView start = QStringView(name).left(length + 1);
        if (std::all_of(start.begin(), start.end(), ascii)) {
            for (qsizetype at = 0; at < length; ++at)
                if (start[at].toLower() != foldedQuery[at])
                    return false;
            return true;
        }
    }
    return foldedForSearch(name.left(2 * queryLength + 4)).startsWith(foldedQuery);
}

// The items whose name begins with the query first, each part in its order; answers how many lead.
template <class Item, class Name>
std::size_t prefixFirst(std::vector<Item>& items, const QString& query, Name name)
{
    const QString folded = foldedForSearch(query);
    const auto split = std::stable_partition(items.begin(), items.end(), [&](const Item& item) {
        const std::optional<QString> named = name(item);
        return named && startsWithFolded(*named, folded, query.size());
    });
    return static_cast<std::size_t>(split - items.begin());
}

// Read here, off the GUI thread; an artist's counts come from the count table when it has them.
QString subtitleOf(const Artist& artist, const SearchResults::ArtistCounts& artistCounts)
{
    const auto counted = [](std::size_t count, const char* one, const char* many) {
        return QString::number(count) + QLatin1Char(' ') +
               VeskKitCore::localizedString(QString::fromLatin1(count == 1 ? one : many), QStringLiteral("Library"));
    };
    const auto counts = artistCounts.constFind(artist.name().value_or(QString()));
    if (counts != artistCounts.constEnd())
        return counted(static_cast<std::size_t>(counts->first), "album", "albums") + QStringLiteral(" \u00b7 ") +
               counted(static_cast<std::size_t>(counts->second), "song", "songs");
    return counted(artist.albums().size(), "album", "albums") + QStringLiteral(" \u00b7 ") + counted(artist.songs().size(), "song", "songs");
}

SearchResults::ArtistCounts countsOf(const QHash<QString, LibraryReadCaches::ArtistCounts>& counted)
{
    SearchResults::ArtistCounts counts;
    counts.reserve(counted.size());
    for (auto it = counted.constBegin(); it != counted.constEnd(); ++it)
        counts.insert(it.key(), {it->albumCount, it->songCount});
    return counts;
}

// The songs section as it is assembled: identifiers in order, each song once. A song of the groups is
// known by its position, the others (read since the groups were) by their identifier.
class SongItems {
public:
    explicit SongItems(std::shared_ptr<const SearchSongGroups> groups)
        : groups_(std::move(groups)), listed_(groups_ ? groups_->size() : 0, false)
    {
    }

    // The title matches, those whose title begins with the query first; answers how many lead.
    std::size_t addTitleMatches(const FoundSongs& found, const QString& query)
    {
        const QString folded = foldedForSearch(query);
        SearchSongGroups::Positions rest;
        std::vector<QString> unknown;
        std::size_t prefixes = 0;
        const auto file = [&](std::optional<std::int32_t> position, auto identifier) {
            if (!position) {
                unknown.push_back(identifier());
            } else if (startsWithFolded(groups_->rowAt(*position).title, folded, query.size())) {
                add(*position);
                ++prefixes;
            } else {
                rest.push_back(*position);
            }
        };
        entries_.reserve(entries_.size() + found.size());
        rest.reserve(found.size());
        std::int32_t next = 0;
        // Found at the groups' own version, the songs are matched by row, without their identifiers.
        if (const auto rows = groups_ ? found.rows() : std::nullopt; rows && rows->version == groups_->version()) {
            for (std::size_t at = 0; at < rows->rowids.size(); ++at)
                file(positionOfRow(rows->rowids[at], next), [&] { return found.identifierAt(at); });
        } else {
            for (const QString& identifier : found.identifiers())
                file(positionFrom(identifier, next), [&] { return identifier; });
        }
        add(rest);
        for (const QString& identifier : unknown)
            add(identifier);
        return prefixes;
    }
    void add(const SearchSongGroups::Positions& positions)
    {
        for (const std::int32_t position : positions)
            add(position);
    }
    void add(const QString& identifier)
    {
        if (const auto position = groups_ ? groups_->positionOf(identifier) : std::nullopt)
            add(*position);
        else if (!othersListed_.contains(identifier)) {
            othersListed_.insert(identifier);
            entries_.push_back(~std::int32_t(others_.size()));
            others_.push_back(identifier);
        }
    }
    SearchSongList take() { return SearchSongList(std::move(groups_), std::move(entries_), std::move(others_)); }

private:
    // The title matches come in library order, as the groups do: each is looked for just after the one
    // before, by the hash only when it is not there.
    std::optional<std::int32_t> positionFrom(const QString& identifier, std::int32_t& next) const
    {
        if (!groups_)
            return std::nullopt;
        const auto size = std::int32_t(groups_->size());
        for (std::int32_t at = next; at < size && at < next + 8; ++at)
            if (groups_->rowAt(at).identifier == identifier) {
                next = at + 1;
                return at;
            }
        const auto position = groups_->positionOf(identifier);
        if (position)
            next = *position + 1;
        return position;
    }

    // Both in ascending row order: each is looked for from the one before on, in steps that double, as
    // the next match mostly lies a few rows on.
    std::optional<std::int32_t> positionOfRow(std::int64_t rowid, std::int32_t& next) const
    {
        const std::vector<SearchSongGroups::Row>& rows = groups_->rows();
        const auto size = std::int64_t(rows.size());
        std::int64_t low = next;
        std::int64_t step = 1;
        while (low < size && rows[std::size_t(low)].order < rowid) {
            const std::int64_t ahead = std::min(low + step, size);
            if (ahead == size || rows[std::size_t(ahead)].order >= rowid) {
                const auto at = std::lower_bound(rows.begin() + low + 1, rows.begin() + ahead, rowid,
                                                 [](const SearchSongGroups::Row& row, std::int64_t wanted) { return row.order < wanted; });
                low = at - rows.begin();
                break;
            }
            low = ahead;
            step *= 2;
        }
        if (low >= size || rows[std::size_t(low)].order != rowid)
            return std::nullopt;
        next = std::int32_t(low) + 1;
        return std::int32_t(low);
    }

    void add(std::int32_t position)
    {
        if (listed_[std::size_t(position)])
            return;
        listed_[std::size_t(position)] = true;
        entries_.push_back(position);
    }

    std::shared_ptr<const SearchSongGroups> groups_;
    std::vector<bool> listed_;
    // The songs' places in the groups, or ~i for others_[i]: songs read since the groups were.
    std::vector<std::int32_t> entries_;
    std::vector<QString> others_;
    QSet<QString> othersListed_;
};

struct Ranked {
    LibrarySection kind;
    std::size_t count;
};

// A goes first when it has matches and B has none or more: fewest first, empty last.
void rank(std::array<Ranked, 3>& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const Ranked& a, const Ranked& b) {
        return a.count > 0 && (b.count == 0 || b.count > a.count);
    });
}

} // namespace

bool SearchResults::isPrefixMatch(const std::optional<QString>& name, const QString& query)
{
    return startsWithFolded(name.value_or(QString()), foldedForSearch(query), query.size());
}

bool SearchResults::readsUnknownArtistSongs(const QString& query)
{
    return query.size() >= 3 && isPrefixMatch(EntityStrings::unknownArtist(), query);
}

SearchResults::Sections SearchResults::build(const QString& query, const Found& found)
{
    ArtistList artists = found.artists;
    // Read once: a found album is made only when its row is shown.
    std::vector<FoundAlbums::Summary> albumSummaries;
    albumSummaries.reserve(found.albums.size());
    for (std::size_t position = 0; position < found.albums.size(); ++position)
        albumSummaries.push_back(found.albums.summaryAt(position));
    const std::array<std::size_t, 3> foundCounts = {found.songs.size(), artists.size(), albumSummaries.size()};
    std::vector<std::uint32_t> albumOrder(albumSummaries.size());
    std::iota(albumOrder.begin(), albumOrder.end(), 0u);
    const std::size_t albumPrefixes =
        prefixFirst(albumOrder, query, [&](std::uint32_t position) { return albumSummaries[position].title; });
    const std::size_t artistPrefixes =
        prefixFirst(artists, query, [](const ArtistPtr& artist) { return artist ? artist->name() : std::nullopt; });
    const auto groups = found.groups && (!found.songs.empty() || !albumSummaries.empty() || !artists.empty()) ? found.groups() : nullptr;
    SongItems songs(groups);
    const std::size_t songPrefixes = songs.addTitleMatches(found.songs, query);
    if (groups) {
        for (const std::uint32_t position : albumOrder)
            songs.add(groups->ofAlbum(SearchSongGroups::albumKey(albumSummaries[position].title, albumSummaries[position].artistName)));
        for (const ArtistPtr& artist : artists)
            songs.add(groups->ofArtist(artist->name().value_or(QString())));
    }
    if (readsUnknownArtistSongs(query) && found.unknownArtistSongs)
        for (const QString& identifier : found.unknownArtistSongs())
            songs.add(identifier);

    // Artists: the matching ones, then the artist of each matching album, once.
    std::vector<MediaEntityPtr> artistItems(artists.begin(), artists.end());
    QSet<QString> artistNames;
    for (const ArtistPtr& artist : artists)
        artistNames.insert(artist->name().value_or(QString()));
    // By name: a stored album keeps the artist it is asked for, and that artist keeps its albums.
    std::vector<QString> albumArtistNames;
    for (const std::uint32_t position : albumOrder) {
        const FoundAlbums::Summary& album = albumSummaries[position];
        QString name = album.isCompilation ? QString() : album.artistName.value_or(QString());
        if (!name.isEmpty() && !artistNames.contains(name)) {
            artistNames.insert(name);
            albumArtistNames.push_back(std::move(name));
        }
    }
    if (found.artistsNamed && !albumArtistNames.empty())
        for (ArtistPtr& artist : found.artistsNamed(albumArtistNames))
            if (artist)
                artistItems.push_back(std::move(artist));

    std::array<Ranked, 3> order = {Ranked{LibrarySection::songs, songPrefixes}, Ranked{LibrarySection::artists, artistPrefixes},
                                   Ranked{LibrarySection::albums, albumPrefixes}};
    rank(order);
    if (order.front().count == 0) {
        order = {Ranked{LibrarySection::songs, foundCounts[0]}, Ranked{LibrarySection::artists, foundCounts[1]},
                 Ranked{LibrarySection::albums, foundCounts[2]}};
        rank(order);
    }
    Sections sections;
    for (const Ranked& ranked : order) {
        Section section;
        section.kind = ranked.kind;
        if (ranked.kind == LibrarySection::songs) {
            section.songs = songs.take();
            if (found.makeSongs && !section.songs.empty())
                section.firstSongs = found.makeSongs(section.songs.slice(0, std::min(section.songs.size(), firstSongCount)));
        } else if (ranked.kind == LibrarySection::artists) {
            section.items = artistItems;
            // A song's or album's subtitle is its own fields, read when its row is painted.
            section.subtitlesLater = !found.artistCounts && !section.items.empty();
            if (found.artistCounts)
                for (const MediaEntityPtr& item : section.items)
                    section.subtitles << subtitleOf(static_cast<const Artist&>(*item), *found.artistCounts);
        } else {
            section.albums = found.albums.reordered(std::move(albumOrder));
            section.firstAlbums = section.albums.page(0, firstAlbumCount);
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

SearchResults::Found SearchResults::search(Library& library, const QString& query, SearchSongGroupsCache* cache)
{
    Found found;
    found.songs = library.search().searchSongs(query);
    found.albums = library.search().findAlbums(query);
    found.artists = library.search().searchArtists(query);
    found.artistsNamed = [&library, named = found.albums.namesArtists()](const std::vector<QString>& names) {
        return named ? library.lookups().artistsOfStoredNames(names) : library.lookups().cachedArtistsNamed(names);
    };
    found.groups = [&library, cache]() -> std::shared_ptr<const SearchSongGroups> {
        try {
            return cache ? cache->groups(library) : SearchSongGroups::read(library);
        } catch (const std::exception& error) {
            // The title matches are still listed, without the songs of albums and artists.
            qCWarning(lcBrowse) << "Search could not read the songs' albums and artists:" << error.what();
            return nullptr;
        }
    };
    found.makeSongs = [&library](const std::vector<QString>& identifiers) { return library.lists().songsForIdentifiers(identifiers); };
    // Counting every artist reads every song: a first keystroke does not wait for it.
    if (const auto counts = library.caches().madeArtistCounts())
        found.artistCounts = countsOf(*counts);
    else
        found.artistCounts.reset();
    found.unknownArtistSongs = [&library] {
        return library.lists().songIdentifiersMissingFields({QStringLiteral("albumArtistName"), QStringLiteral("albumTitle")}, false).texts();
    };
    return found;
}

void SearchResults::prepare(Library& library, SearchSongGroupsCache& cache)
{
    try {
        cache.groups(library);
    } catch (const std::exception& error) {
        qCDebug(lcBrowse) << "The songs' groups were not read ahead:" << error.what();
    }
}

SearchResults::Sections SearchResults::likedAlbums(Library& library)
{
    Section section;
    section.kind = LibrarySection::albums;
    section.albums = FoundAlbums(library.playlistLists().favoriteAlbums());
    section.firstAlbums = section.albums.page(0, firstAlbumCount);
    section.title = VeskKitCore::localizedString(QStringLiteral("Liked.Albums"), QStringLiteral("Library"));
    return {section};
}

QStringList SearchResults::artistSubtitles(Library& library, const std::vector<MediaEntityPtr>& artists)
{
    const ArtistCounts counts = countsOf(library.caches().artistCounts());
    QStringList subtitles;
    for (const MediaEntityPtr& artist : artists)
        subtitles << subtitleOf(static_cast<const Artist&>(*artist), counts);
    return subtitles;
}

QString SearchResults::albumSubtitle(const FoundAlbums::Summary& album)
{
    return album.artistName.value_or(album.isCompilation ? EntityStrings::variousArtists() : EntityStrings::unknownArtist());
}

std::size_t SearchResults::itemCount(const Section& section)
{
    switch (section.kind) {
    case LibrarySection::songs: return section.songs.size();
    case LibrarySection::albums: return section.albums.size();
    default: return section.items.size();
    }
}

int SearchResults::visibleRows(const Section& section)
{
    const int count = static_cast<int>(itemCount(section));
    return section.isExpanded || count < 3 ? count : 3;
}

QString SearchResults::headerTitle(const Section& section)
{
    if (!section.title.isEmpty())
        return section.title;
    QString word = section.kind == LibrarySection::songs ? QStringLiteral("Songs")
                   : section.kind == LibrarySection::artists ? QStringLiteral("Artists")
                                                             : QStringLiteral("Albums");
    if (itemCount(section) == 1)
        word.chop(1);
    return VeskKitCore::localizedString(word, QStringLiteral("Library"));
}

} // namespace Tolva
