/*
 * Finds the songs that match a list's search words by taking one set of identifiers per word and
 * intersecting them. A word's set joins the title matches with the songs of matching albums and
 * artists, which are looked up in the groups taken from the cache. The groups are fetched once and
 * shared by all the words of a search.
 */
#include "Tolva/Browse/Search/SongWordSearch.h"

#include "Tolva/Browse/BrowseLogging.h"
#include "Tolva/Browse/Search/SearchSongGroups.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibrarySearch.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"

#include <QLoggingCategory>

#include <memory>
#include <optional>

namespace Tolva {

namespace {

// The songs whose title, album title or artist holds the word.
QSet<QString> songsHoldingWord(Library& library, const QString& word, const SearchSongGroups* groups)
{
    QSet<QString> found;
    for (const QString& identifier : library.search().searchSongs(word).identifiers())
        found.insert(identifier);
    // Without groups, an album or artist match cannot be turned into songs, so the title matches
    // are the whole answer.
    if (!groups)
        return found;
    const auto addAll = [&found, groups](const SearchSongGroups::Positions& positions) {
        for (const std::int32_t position : positions)
            found.insert(groups->rowAt(position).identifier);
    };
    for (const AlbumPtr& album : library.search().searchAlbums(word))
        addAll(groups->ofAlbum(SearchSongGroups::albumKey(album->title(), album->artistName())));
    for (const ArtistPtr& artist : library.search().searchArtists(word))
        addAll(groups->ofArtist(artist->name().value_or(QString())));
    return found;
}

} // namespace

QSet<QString> SongWordSearch::songsHoldingEveryWord(Library& library, const QStringList& words, SearchSongGroupsCache& cache)
{
    if (words.isEmpty())
        return {};
    std::shared_ptr<const SearchSongGroups> groups;
    try {
        groups = cache.groups(library);
    } catch (const std::exception& error) {
        // Titles are still searched, without the songs of albums and artists.
        qCWarning(lcBrowse) << "The list's search could not read the songs' albums and artists:" << error.what();
    }
    std::optional<QSet<QString>> kept;
    for (const QString& word : words) {
        QSet<QString> found = songsHoldingWord(library, word, groups.get());
        // Intersecting with what earlier words left means a song stays only if every word so far
        // found it.
        if (kept)
            found.intersect(*kept);
        kept = std::move(found);
        // An empty set cannot grow again by intersection, so the remaining words need no search.
        if (kept->isEmpty())
            break;
    }
    // Set by now: words is not empty, so the loop ran at least once.
    return *kept;
}

} // namespace Tolva
