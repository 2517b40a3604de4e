#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibrarySection.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Tolva {

class Library;

// The search of the library under the search field: songs, albums and artists whose names contain the
// query, each section led by its prefix matches, the most specific section first. Built whole off the
// GUI thread, then handed to the GUI thread as one value.
namespace SearchResults {

struct Section {
    LibrarySection kind = LibrarySection::songs;
    std::vector<MediaEntityPtr> items;
    QStringList subtitles; // one per album or artist, read with them; songs are read when shown
    QString title; // a fixed title (the liked albums); empty: the kind's word
    bool isExpanded = false;
};
using Sections = std::vector<Section>;

// Every song of the library filed under its album (title and album artist) and under its artist (album
// artist, else track artist), each list already in the order the results show it: made once per library
// version and shared by the searches after, so a keystroke only picks the lists of what it found.
struct SongIndex {
    QHash<QString, SongList> byAlbum;  // by albumKey; in disc and track order
    QHash<QString, SongList> byArtist; // by album title (case ignored), disc and track
};
using IndexedSongs = std::shared_ptr<const SongIndex>;
IndexedSongs indexSongs(const SongList& songs);
// The key of an album of this title by this album artist, as songs are filed under it.
QString albumKey(const std::optional<QString>& title, const std::optional<QString>& albumArtist);

// What the library found for a query, before it is put in order.
struct Found {
    SongList songs;
    AlbumList albums;
    ArtistList artists;
    // Songs without an album artist or an album title; read only when `readsUnknownArtistSongs` says so.
    std::function<SongList()> unknownArtistSongs;
    // The library's artist of a name, for the artists of matching albums.
    std::function<ArtistPtr(const QString& name)> artistNamed;
    // Every song of the library: those of the matching albums and artists are picked in one pass,
    // not read album by album.
    std::function<IndexedSongs()> allSongs;
    // Albums and songs by artist name, for the artists' subtitles.
    QHash<QString, std::pair<qint64, qint64>> artistCounts;
};

// Every song of the library, read once per library version and shared by the searches made while it
// lasts, so a keystroke does not read the whole library again. Any thread.
class SongSnapshot {
public:
    IndexedSongs songs(Library& library);
    // The songs of the identifiers, in their order, from the same read; those it lacks are made by
    // the library.
    SongList songsFor(Library& library, const std::vector<QString>& identifiers);

private:
    // The read of the library's current version, under the lock.
    void refresh(Library& library);

    std::mutex mutex_;
    std::uint64_t version_ = 0;
    bool isRead_ = false;
    IndexedSongs songs_;
    QHash<QString, SongPtr> byIdentifier_;
};

// Whether the songs that have no album artist or album title belong to the query: only for a query of
// three characters or more that begins the unknown-artist text (case and diacritics ignored).
bool readsUnknownArtistSongs(const QString& query);
// Whether the name begins with the query, case and diacritics ignored; an absent name is empty.
bool isPrefixMatch(const std::optional<QString>& name, const QString& query);
// The three sections in order: fewest prefix matches first, sections without one last; with no prefix
// match anywhere, by how many of each were found. Every song is listed once.
Sections build(const QString& query, const Found& found);
// What the library finds for the query; any thread but the GUI's. The library's songs come from the
// snapshot when one is given.
Found search(Library& library, const QString& query, SongSnapshot* snapshot = nullptr);
// The liked albums, shown while the query is empty.
Sections likedAlbums(Library& library);
// The rows a section shows: three until it is expanded.
int visibleRows(const Section& section);
// The header: the section's title, else the kind's word, singular for one item.
QString headerTitle(const Section& section);

} // namespace SearchResults
} // namespace Tolva
