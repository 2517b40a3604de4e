#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace Tolva {

class Library;
class SearchSongGroupsCache;

// The songs a list's search field keeps: each word must be found in the song's title, its album's title
// or its artist's name (case and diacritics ignored); the words may be found in different ones. Any
// thread but the GUI's.
namespace SongWordSearch {

// The identifiers of the songs that hold every word; none for no words. The songs of albums and artists
// come from the cache's groups; when they cannot be read only titles are searched.
QSet<QString> songsHoldingEveryWord(Library& library, const QStringList& words, SearchSongGroupsCache& groups);

} // namespace SongWordSearch
} // namespace Tolva
