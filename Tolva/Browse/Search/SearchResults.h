#pragma once

#include "TolvaCore/Library/Reading/FoundAlbums.h"
#include "TolvaCore/Library/Reading/FoundSongs.h"

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibrarySection.h"

#include "Tolva/Browse/Search/SearchSongGroups.h"
#include "Tolva/Browse/Search/SearchSongList.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

class Library;

// The search of the library under the search field: songs, albums and artists whose names contain the
// query, each section led by its prefix matches, the most specific section first. Built whole off the
// GUI thread, then handed to the GUI thread as one value.
namespace SearchResults {

struct Section {
    LibrarySection kind = LibrarySection::songs;
    std::vector<MediaEntityPtr> items; // the artists
    // The albums section: the albums in order, made a page at a time as rows are shown.
    FoundAlbums albums;
    AlbumList firstAlbums; // the first page's albums, made with the results off the GUI thread
    // The songs section: their songs made a page at a time as rows are shown.
    SearchSongList songs;
    SongList firstSongs; // the first page's songs, made with the results off the GUI thread
    QStringList subtitles; // one per artist, read with them; songs and albums are read when shown
    // The artists' subtitles wait for the library to count every artist's albums and songs, which a
    // keystroke right after a change does not wait for: artistSubtitles() reads them.
    bool subtitlesLater = false;
    QString title; // a fixed title (the liked albums); empty: the kind's word
    bool isExpanded = false;
};
using Sections = std::vector<Section>;

// The songs and albums made with the results, ahead of the rows that show them.
inline constexpr std::size_t firstSongCount = 64;
inline constexpr std::size_t firstAlbumCount = 64;

using ArtistCounts = QHash<QString, std::pair<qint64, qint64>>;

// What the library found for a query, before it is put in order.
struct Found {
    // The songs whose title contains the query, in library order.
    FoundSongs songs;
    FoundAlbums albums;
    ArtistList artists;
    // Every song filed by album and artist, with its title; none when they cannot be read.
    std::function<std::shared_ptr<const SearchSongGroups>()> groups;
    // Songs without an album artist or an album title; read only when `readsUnknownArtistSongs` says so.
    std::function<std::vector<QString>()> unknownArtistSongs;
    // The library's artists of names, one per name (none where no artist has it), for the artists of
    // matching albums.
    std::function<ArtistList(const std::vector<QString>& names)> artistsNamed;
    // The songs of identifiers, those still known, for the first rows.
    std::function<SongList(const std::vector<QString>&)> makeSongs;
    // Albums and songs by artist name, for the artists' subtitles; none while the library has not
    // counted them since it changed: the subtitles then come later (Section::subtitlesLater).
    std::optional<ArtistCounts> artistCounts = ArtistCounts();
};

// Whether the songs that have no album artist or album title belong to the query: only for a query of
// three characters or more that begins the unknown-artist text (case and diacritics ignored).
bool readsUnknownArtistSongs(const QString& query);
// Whether the name begins with the query, case and diacritics ignored; an absent name is empty.
bool isPrefixMatch(const std::optional<QString>& name, const QString& query);
// The three sections in order: fewest prefix matches first, sections without one last; with no prefix
// match anywhere, by how many of each were found. Every song is listed once.
Sections build(const QString& query, const Found& found);
// What the library finds for the query; any thread but the GUI's. The songs' groups come from the
// cache when one is given.
Found search(Library& library, const QString& query, SearchSongGroupsCache* cache = nullptr);
// Reads the songs' groups into the cache ahead of the first search; a failure is left to that search.
void prepare(Library& library, SearchSongGroupsCache& cache);
// The liked albums, shown while the query is empty.
Sections likedAlbums(Library& library);
// The subtitles of the artists, the library's counts read (made when they are not); any thread but
// the GUI's.
QStringList artistSubtitles(Library& library, const std::vector<MediaEntityPtr>& artists);
// What an album's row says under its title.
QString albumSubtitle(const FoundAlbums::Summary& album);
// The section's items: songs, albums or artists.
std::size_t itemCount(const Section& section);
// The rows a section shows: three until it is expanded.
int visibleRows(const Section& section);
// The header: the section's title, else the kind's word, singular for one item.
QString headerTitle(const Section& section);

} // namespace SearchResults
} // namespace Tolva
