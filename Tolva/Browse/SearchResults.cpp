/*
 * Turns a query into the sections of the search results. search gathers the matching songs, albums
 * and artists into a Found, together with callbacks that read more of the library only when
 * called; build then puts prefix matches first, adds the songs and artists that belong to the
 * matches, and ranks the three sections. SongSnapshot holds the library's songs, both indexed and
 * by identifier, behind a mutex and reads them again when the entity cache's version changes. The
 * callbacks refer to the library and the snapshot, so both have to outlive the Found that carries
 * them.
 */
#include "Tolva/Browse/SearchResults.h"

#include "Tolva/Browse/SectionProviders.h"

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

#include <QSet>

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_set>

namespace Tolva {

namespace {

template <class Entity>
std::optional<QString> nameOf(const Entity& entity)
{
    // The branches not taken are dropped at compile time, so an entity needs only the accessor its
    // own branch calls.
    if constexpr (std::is_same_v<Entity, Song>)
        return entity.title();
    else if constexpr (std::is_same_v<Entity, Album>)
        return entity.title();
    else
        return entity.name();
}

// Whether the name begins with the folded query. Only the name's start is folded: folding never makes
// a text more than twice as long or shorter than its letters, so a start of twice the query's length
// and a few more holds every letter the comparison reads.
bool startsWithFolded(const QString& name, const QString& foldedQuery, qsizetype queryLength)
{
    // For a query of 3 characters the first 2 * 3 + 4 = 10 characters of the name are folded,
    // however long the name is.
    return foldedForSearch(name.left(2 * queryLength + 4)).startsWith(foldedQuery);
}

// The prefix matches first, in their order, then the rest; answers how many lead.
template <class Entity>
std::size_t prefixFirst(std::vector<std::shared_ptr<Entity>>& list, const QString& query)
{
    const QString folded = foldedForSearch(query);
    // A null entity counts as no match and lands in the second part. The partition is stable, so
    // both parts keep the order the library gave, and the split's distance from the start is the
    // number of prefix matches.
    const auto split = std::stable_partition(list.begin(), list.end(), [&folded, &query](const std::shared_ptr<Entity>& entity) {
        return entity && startsWithFolded(nameOf(*entity).value_or(QString()), folded, query.size());
    });
    return static_cast<std::size_t>(split - list.begin());
}

// Read here, off the GUI thread; an artist's counts come from the count table when it has them.
QString subtitleOf(const MediaEntity& entity, const SearchResults::Found& found)
{
    if (const auto* album = dynamic_cast<const Album*>(&entity))
        return album->artistName().value_or(album->isCompilation() ? EntityStrings::variousArtists() : EntityStrings::unknownArtist());
    if (const auto* artist = dynamic_cast<const Artist*>(&entity)) {
        // Only a count of 1 takes the singular key; 0 takes the plural. For 1 album and 12 songs
        // the keys are "album" and "songs".
        const auto counted = [](std::size_t count, const char* one, const char* many) {
            return QString::number(count) + QLatin1Char(' ') +
                   VeskKitCore::localizedString(QString::fromLatin1(count == 1 ? one : many), QStringLiteral("Library"));
        };
        // The table is keyed by name, an absent name being the empty string. An artist it lacks is
        // asked for its albums and songs just to count them.
        const auto counts = found.artistCounts.constFind(artist->name().value_or(QString()));
        if (counts != found.artistCounts.constEnd())
            return counted(static_cast<std::size_t>(counts->first), "album", "albums") + QStringLiteral(" \u00b7 ") +
                   counted(static_cast<std::size_t>(counts->second), "song", "songs");
        return counted(artist->albums().size(), "album", "albums") + QStringLiteral(" \u00b7 ") + counted(artist->songs().size(), "song", "songs");
    }
    return {};
}

// The songs of each album and of each artist, in their orders. With the library's songs filed by album
// and artist, each list is taken whole; else each album and artist is asked.
std::pair<std::vector<SongList>, std::vector<SongList>> songsOf(const AlbumList& albums, const ArtistList& artists,
                                                                 const SearchResults::Found& found)
{
    // Sized up front because the transforms write into existing elements: list i belongs to album
    // or artist i.
    std::vector<SongList> byAlbum(albums.size());
    std::vector<SongList> byArtist(artists.size());
    if (!found.allSongs) {
        std::transform(albums.begin(), albums.end(), byAlbum.begin(), [](const AlbumPtr& album) { return album->songs(); });
        std::transform(artists.begin(), artists.end(), byArtist.begin(), [](const ArtistPtr& artist) { return artist->songs(); });
        return {byAlbum, byArtist};
    }
    // With nothing to pick for, allSongs is not called, as that call may have to index the whole
    // library.
    if (albums.empty() && artists.empty())
        return {byAlbum, byArtist};
    const SearchResults::IndexedSongs index = found.allSongs();
    std::transform(albums.begin(), albums.end(), byAlbum.begin(), [&index](const AlbumPtr& album) {
        // A key the index does not hold gives an empty list, so such an album adds no songs.
        return index->byAlbum.value(SearchResults::albumKey(album->title(), album->artistName()));
    });
    std::transform(artists.begin(), artists.end(), byArtist.begin(), [&index](const ArtistPtr& artist) {
        return index->byArtist.value(artist->name().value_or(QString()));
    });
    return {byAlbum, byArtist};
}

// A section's kind with the count it is ranked by: its prefix matches, or all its matches when no
// section has a prefix match.
struct Ranked {
    LibrarySection kind;
    std::size_t count;
};

// A goes first when it has matches and B has none or more: fewest first, empty last.
void rank(std::array<Ranked, 3>& pairs)
{
    // Counts of songs 5, artists 1 and albums 0 come out as artists, songs, albums. Equal counts
    // put neither first, so the stable sort leaves them in the order the caller gave.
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
    SongList songs = found.songs;
    AlbumList albums = found.albums;
    ArtistList artists = found.artists;
    // Taken before the artists of matching albums and the songs of matching albums and artists are
    // added, so ranking sees only what the query itself matched. The order songs, artists, albums
    // is relied on where these are read back by index.
    const std::array<std::size_t, 3> foundCounts = {songs.size(), artists.size(), albums.size()};
    const std::size_t songPrefixes = prefixFirst(songs, query);
    const std::size_t albumPrefixes = prefixFirst(albums, query);
    const std::size_t artistPrefixes = prefixFirst(artists, query);

    // Songs: the title matches, then the songs of matching albums and artists; each song once.
    std::vector<MediaEntityPtr> songItems;
    // The library keeps one object per song, so a song is known by its address.
    std::unordered_set<const Song*> listed;
    const auto addSong = [&](const SongPtr& song) {
        // The insert fails for an address already listed, so a song keeps the first place it gets:
        // a title match stays ahead of the same song in its album's list.
        if (song && listed.insert(song.get()).second)
            songItems.push_back(song);
    };
    // Called after the lists are put in prefix order, so the songs of prefix-matching albums and
    // artists come before those of the others.
    const auto [albumSongs, artistSongs] = songsOf(albums, artists, found);
    // An upper bound for the lists counted here: a song matched by title and again through its
    // album is counted twice. Unknown-artist songs are left out, and the containers grow if those
    // come.
    std::size_t most = songs.size();
    for (const auto* lists : {&albumSongs, &artistSongs})
        for (const SongList& list : *lists)
            most += list.size();
    songItems.reserve(most);
    listed.reserve(most);
    std::for_each(songs.begin(), songs.end(), addSong);
    for (const SongList& list : albumSongs)
        std::for_each(list.begin(), list.end(), addSong);
    for (const SongList& list : artistSongs)
        std::for_each(list.begin(), list.end(), addSong);
    if (readsUnknownArtistSongs(query) && found.unknownArtistSongs)
        for (const SongPtr& song : found.unknownArtistSongs())
            addSong(song);

    // Artists: the matching ones, then the artist of each matching album, once.
    std::vector<MediaEntityPtr> artistItems(artists.begin(), artists.end());
    QSet<QString> artistNames;
    for (const ArtistPtr& artist : artists)
        artistNames.insert(artist->name().value_or(QString()));
    for (const AlbumPtr& album : albums) {
        // By name: a stored album keeps the artist it is asked for, and that artist keeps its albums.
        const QString name = album->isCompilation() ? QString() : album->artistName().value_or(QString());
        // A compilation has an empty name here and so brings no artist. Artists that matched the
        // query themselves are in the set already.
        if (name.isEmpty() || artistNames.contains(name) || !found.artistNamed)
            continue;
        // Noted before the lookup, so a name that yields no artist is not looked up again for the
        // next album by it.
        artistNames.insert(name);
        if (ArtistPtr artist = found.artistNamed(name))
            artistItems.push_back(std::move(artist));
    }

    std::array<Ranked, 3> order = {Ranked{LibrarySection::songs, songPrefixes}, Ranked{LibrarySection::artists, artistPrefixes},
                                   Ranked{LibrarySection::albums, albumPrefixes}};
    rank(order);
    // rank puts a nonzero count in front if there is one, so zero here means no section has a
    // prefix match. With 40 songs, 2 artists and 5 albums found, the second ranking gives artists,
    // albums, songs.
    if (order.front().count == 0) {
        order = {Ranked{LibrarySection::songs, foundCounts[0]}, Ranked{LibrarySection::artists, foundCounts[1]},
                 Ranked{LibrarySection::albums, foundCounts[2]}};
        rank(order);
    }
    Sections sections;
    for (const Ranked& ranked : order) {
        Section section;
        section.kind = ranked.kind;
        if (ranked.kind == LibrarySection::songs)
            section.items = songItems;
        else if (ranked.kind == LibrarySection::artists)
            section.items = artistItems;
        else
            section.items.assign(albums.begin(), albums.end());
        // A song's subtitle is its own fields, read when its row is painted.
        if (ranked.kind != LibrarySection::songs)
            for (const MediaEntityPtr& item : section.items)
                section.subtitles << subtitleOf(*item, found);
        sections.push_back(std::move(section));
    }
    return sections;
}

QString SearchResults::albumKey(const std::optional<QString>& title, const std::optional<QString>& albumArtist)
{
    // The line break keeps the two parts apart: title "ab" by "c" and title "a" by "bc" would
    // otherwise share a key. An absent title or artist gives the same key as an empty one.
    return title.value_or(QString()) + QLatin1Char('\n') + albumArtist.value_or(QString());
}

// Sorts one list of all songs twice and files it after each sort. Every album's or artist's list
// is filled in the sorted order, so none needs a sort of its own.
SearchResults::IndexedSongs SearchResults::indexSongs(const SongList& songs)
{
    // Each song's fields are read once; the sorts compare the copies.
    struct Keyed {
        SongPtr song;
        // The key from albumKey, not the bare title.
        QString album;
        QString artist;
        // In lower case and used for sorting only.
        QString albumTitle;
        int disc = 0;
        int track = 0;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(songs.size());
    for (const SongPtr& song : songs) {
        if (!song)
            continue;
        const auto albumArtist = song->albumArtistName();
        const auto title = song->albumTitle();
        // An empty album artist counts as absent and gives way to the track artist. The album key
        // still uses the album artist alone.
        keyed.push_back({song, albumKey(title, albumArtist),
                         albumArtist && !albumArtist->isEmpty() ? *albumArtist : song->artistName().value_or(QString()),
                         title.value_or(QString()).toLower(), song->discNumber(), song->albumTrackNumber()});
    }
    // Pointers are moved by the sorts instead of whole entries; they stay valid because keyed no
    // longer grows.
    std::vector<const Keyed*> order(keyed.size());
    std::transform(keyed.begin(), keyed.end(), order.begin(), [](const Keyed& entry) { return &entry; });
    auto index = std::make_shared<SongIndex>();
    // Within an album by disc and track; within an artist by album title first.
    std::stable_sort(order.begin(), order.end(), [](const Keyed* a, const Keyed* b) {
        return std::tie(a->disc, a->track) < std::tie(b->disc, b->track);
    });
    for (const Keyed* entry : order)
        index->byAlbum[entry->album].push_back(entry->song);
    // Must follow the disc and track sort: being stable, it keeps that order among songs of equal
    // album title, so disc 1 track 9 still precedes disc 2 track 1.
    std::stable_sort(order.begin(), order.end(), [](const Keyed* a, const Keyed* b) { return a->albumTitle < b->albumTitle; });
    for (const Keyed* entry : order)
        index->byArtist[entry->artist].push_back(entry->song);
    return index;
}

// The caller must hold mutex_, since this replaces the shared fields.
void SearchResults::SongSnapshot::refresh(Library& library)
{
    // Read before the songs: if the library changes during the read, the older version is stored
    // and the next call reads again.
    const std::uint64_t version = library.context().entityCache().version();
    // isRead_ is needed besides the version, as version_ starts at 0 and a library still at
    // version 0 would otherwise look already read.
    if (isRead_ && version == version_)
        return;
    const SongList songs = library.songs();
    songs_ = indexSongs(songs);
    byIdentifier_.clear();
    byIdentifier_.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongPtr& song : songs)
        byIdentifier_.insert(song->identifier(), song);
    // Recorded last, so a read that throws is not taken for a finished one.
    version_ = version;
    isRead_ = true;
}

SearchResults::IndexedSongs SearchResults::SongSnapshot::songs(Library& library)
{
    std::lock_guard lock(mutex_);
    refresh(library);
    // The caller gets its own shared pointer to the index, which stays whole when a later refresh
    // puts a new one in songs_.
    return songs_;
}

SongList SearchResults::SongSnapshot::songsFor(Library& library, const std::vector<QString>& identifiers)
{
    std::vector<QString> missing;
    SongList found;
    {
        // The lock covers only the refresh and the lookups; songs the snapshot lacks are made
        // after it is released, so other searches need not wait for that.
        std::lock_guard lock(mutex_);
        refresh(library);
        found.reserve(identifiers.size());
        for (const QString& identifier : identifiers) {
            const auto song = byIdentifier_.constFind(identifier);
            if (song != byIdentifier_.constEnd())
                found.push_back(*song);
            else
                missing.push_back(identifier);
        }
    }
    if (!missing.empty()) {
        const SongList made = library.lists().songsForIdentifiers(missing);
        found.insert(found.end(), made.begin(), made.end());
    }
    return found;
}

SearchResults::Found SearchResults::search(Library& library, const QString& query, SongSnapshot* snapshot)
{
    Found found;
    const FoundSongs titled = library.search().searchSongs(query);
    found.songs = snapshot ? snapshot->songsFor(library, titled.identifiers()) : titled.all();
    found.albums = library.search().searchAlbums(query);
    found.artists = library.search().searchArtists(query);
    found.artistNamed = [&library](const QString& name) { return library.lookups().cachedArtistNamed(name); };
    // Without a snapshot each call reads and indexes the library's songs anew; build calls it at
    // most once.
    found.allSongs = [&library, snapshot] { return snapshot ? snapshot->songs(library) : indexSongs(library.songs()); };
    const auto counts = library.caches().artistCounts();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        found.artistCounts.insert(it.key(), {it->albumCount, it->songCount});
    found.unknownArtistSongs = [&library] {
        return library.lists().songRecordsMissingFields({QStringLiteral("albumArtistName"), QStringLiteral("albumTitle")}, false);
    };
    return found;
}

SearchResults::Sections SearchResults::likedAlbums(Library& library)
{
    Section section;
    section.kind = LibrarySection::albums;
    for (const AlbumPtr& album : library.playlistLists().favoriteAlbums()) {
        section.items.push_back(album);
        // An empty Found is enough here, as the subtitle of an album reads only the album.
        section.subtitles << subtitleOf(*album, {});
    }
    section.title = VeskKitCore::localizedString(QStringLiteral("Liked.Albums"), QStringLiteral("Library"));
    return {section};
}

int SearchResults::visibleRows(const Section& section)
{
    const int count = static_cast<int>(section.items.size());
    // Of 2 items both show, of 10 only 3 until the section is expanded.
    return section.isExpanded || count < 3 ? count : 3;
}

QString SearchResults::headerTitle(const Section& section)
{
    if (!section.title.isEmpty())
        return section.title;
    QString word = section.kind == LibrarySection::songs ? QStringLiteral("Songs")
                   : section.kind == LibrarySection::artists ? QStringLiteral("Artists")
                                                             : QStringLiteral("Albums");
    // Dropping the final "s" turns the key "Songs" into "Song". The word is looked up afterwards,
    // so it is the key that changes, not the translated text.
    if (section.items.size() == 1)
        word.chop(1);
    return VeskKitCore::localizedString(word, QStringLiteral("Library"));
}

} // namespace Tolva
