#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibrarySection.h"

#include <QString>
#include <QStringList>

#include <functional>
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
    QStringList subtitles; // one per item, read with them
    QString title; // a fixed title (the liked albums); empty: the kind's word
    bool isExpanded = false;
};
using Sections = std::vector<Section>;

// What the library found for a query, before it is put in order.
struct Found {
    SongList songs;
    AlbumList albums;
    ArtistList artists;
    // Songs without an album artist or an album title; read only when `readsUnknownArtistSongs` says so.
    std::function<SongList()> unknownArtistSongs;
    // The library's artist of a name, for the artists of matching albums.
    std::function<ArtistPtr(const QString& name)> artistNamed;
};

// Whether the songs that have no album artist or album title belong to the query: only for a query of
// three characters or more that begins the unknown-artist text (case and diacritics ignored).
bool readsUnknownArtistSongs(const QString& query);
// Whether the name begins with the query, case and diacritics ignored; an absent name is empty.
bool isPrefixMatch(const std::optional<QString>& name, const QString& query);
// The three sections in order: fewest prefix matches first, sections without one last; with no prefix
// match anywhere, by how many of each were found. Every song is listed once.
Sections build(const QString& query, const Found& found);
// What the library finds for the query; any thread but the GUI's.
Found search(Library& library, const QString& query);
// The liked albums, shown while the query is empty.
Sections likedAlbums(Library& library);
// The rows a section shows: three until it is expanded.
int visibleRows(const Section& section);
// The header: the section's title, else the kind's word, singular for one item.
QString headerTitle(const Section& section);

} // namespace SearchResults
} // namespace Tolva
