#include "Tolva/Browse/SearchResults.h"

#include "Tolva/Browse/SectionProviders.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryLists.h"
#include "TolvaCore/Library/Reading/LibraryLookups.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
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

namespace Tolva {

namespace {

template <class Entity>
std::optional<QString> nameOf(const Entity& entity)
{
    if constexpr (std::is_same_v<Entity, Song>)
        return entity.title();
    else if constexpr (std::is_same_v<Entity, Album>)
        return entity.title();
    else
        return entity.name();
}

// The prefix matches first, in their order, then the rest; answers how many lead.
template <class Entity>
std::size_t prefixFirst(std::vector<std::shared_ptr<Entity>>& list, const QString& query)
{
    const auto split = std::stable_partition(list.begin(), list.end(), [&query](const std::shared_ptr<Entity>& entity) {
        return entity && SearchResults::isPrefixMatch(nameOf(*entity), query);
    });
    return static_cast<std::size_t>(split - list.begin());
}

// Read here, off the GUI thread: an artist's counts materialise its songs.
QString subtitleOf(const MediaEntity& entity)
{
    if (const auto* song = dynamic_cast<const Song*>(&entity))
        return songSubtitle(*song, false);
    if (const auto* album = dynamic_cast<const Album*>(&entity))
        return album->artistName().value_or(album->isCompilation() ? EntityStrings::variousArtists() : EntityStrings::unknownArtist());
    if (const auto* artist = dynamic_cast<const Artist*>(&entity)) {
        const auto counted = [](std::size_t count, const char* one, const char* many) {
            return QString::number(count) + QLatin1Char(' ') +
                   VeskKitCore::localizedString(QString::fromLatin1(count == 1 ? one : many), QStringLiteral("Library"));
        };
        return counted(artist->albums().size(), "album", "albums") + QStringLiteral(" \u00b7 ") + counted(artist->songs().size(), "song", "songs");
    }
    return {};
}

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
    return foldedForSearch(name.value_or(QString())).startsWith(foldedForSearch(query));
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
    const std::array<std::size_t, 3> foundCounts = {songs.size(), artists.size(), albums.size()};
    const std::size_t songPrefixes = prefixFirst(songs, query);
    const std::size_t albumPrefixes = prefixFirst(albums, query);
    const std::size_t artistPrefixes = prefixFirst(artists, query);

    // Songs: the title matches, then the songs of matching albums and artists; each song once.
    std::vector<MediaEntityPtr> songItems;
    QSet<QString> listed;
    const auto addSong = [&](const SongPtr& song) {
        if (!song || listed.contains(song->identifier()))
            return;
        listed.insert(song->identifier());
        songItems.push_back(song);
    };
    std::for_each(songs.begin(), songs.end(), addSong);
    for (const AlbumPtr& album : albums)
        for (const SongPtr& song : album->songs())
            addSong(song);
    for (const ArtistPtr& artist : artists)
        for (const SongPtr& song : artist->songs())
            addSong(song);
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
        if (name.isEmpty() || artistNames.contains(name) || !found.artistNamed)
            continue;
        artistNames.insert(name);
        if (ArtistPtr artist = found.artistNamed(name))
            artistItems.push_back(std::move(artist));
    }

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
        if (ranked.kind == LibrarySection::songs)
            section.items = songItems;
        else if (ranked.kind == LibrarySection::artists)
            section.items = artistItems;
        else
            section.items.assign(albums.begin(), albums.end());
        for (const MediaEntityPtr& item : section.items)
            section.subtitles << subtitleOf(*item);
        sections.push_back(std::move(section));
    }
    return sections;
}

SearchResults::Found SearchResults::search(Library& library, const QString& query)
{
    Found found;
    found.songs = library.search().searchSongs(query).all();
    found.albums = library.search().searchAlbums(query);
    found.artists = library.search().searchArtists(query);
    found.artistNamed = [&library](const QString& name) { return library.lookups().cachedArtistNamed(name); };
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
        section.subtitles << subtitleOf(*album);
    }
    section.title = VeskKitCore::localizedString(QStringLiteral("Liked.Albums"), QStringLiteral("Library"));
    return {section};
}

int SearchResults::visibleRows(const Section& section)
{
    const int count = static_cast<int>(section.items.size());
    return section.isExpanded || count < 3 ? count : 3;
}

QString SearchResults::headerTitle(const Section& section)
{
    if (!section.title.isEmpty())
        return section.title;
    QString word = section.kind == LibrarySection::songs ? QStringLiteral("Songs")
                   : section.kind == LibrarySection::artists ? QStringLiteral("Artists")
                                                             : QStringLiteral("Albums");
    if (section.items.size() == 1)
        word.chop(1);
    return VeskKitCore::localizedString(word, QStringLiteral("Library"));
}

} // namespace Tolva
