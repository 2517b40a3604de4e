/*
 * Answers ranked picks of album keys and artist names from two vectors already added up. Each pick
 * filters its vector into pointers, sorts just the part the limit asks for and copies out the
 * texts, so the entries stay in place. Equal counts or dates fall back to the key or name, which
 * with one entry per key fixes the order. `read` fills such a tally through a short-lived
 * TallyFacts.
 */
#include "TolvaCore/Library/Tally/LibraryTally.h"

#include "TolvaCore/Library/Tally/TallyFacts.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <algorithm>
#include <functional>

namespace Tolva {

namespace {

// The first `limit` items by `before`, in that order, as texts.
template <class Item, class Before, class Text>
std::vector<QString> top(std::vector<const Item*> items, int limit, Before before, Text text)
{
    // Keeps the sorted range within the items: of 3 items, limit 15 takes 3 and limit -1 takes
    // none.
    const auto count = std::min(items.size(), static_cast<std::size_t>(std::max(limit, 0)));
    std::partial_sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count), items.end(),
                      [&](const Item* a, const Item* b) { return before(*a, *b); });
    std::vector<QString> texts;
    texts.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        texts.push_back(text(*items[index]));
    return texts;
}

// The pointers lead into `items`, so they hold only while that vector stays unchanged; each pick
// uses them up within its own return statement.
template <class Item, class Keep>
std::vector<const Item*> pointers(const std::vector<Item>& items, Keep keep)
{
    std::vector<const Item*> kept;
    for (const Item& item : items) {
        if (keep(item))
            kept.push_back(&item);
    }
    return kept;
}

} // namespace

LibraryTally::LibraryTally(std::vector<Album> albums, std::vector<Artist> artists)
    : albums_(std::move(albums)), artists_(std::move(artists))
{
}

LibraryTally LibraryTally::read(const LibraryDatabase& database)
{
    return database.read("libraryTally", [](SQLite::Database& db) {
        TallyFacts facts;
        facts.readAllSongs(db);
        // Has to follow the songs: plays and likes land only on songs already held, and
        // readAllSongs forgets whatever was read before it.
        facts.readUserData(db);
        return facts.tally();
    });
}

std::vector<QString> LibraryTally::mostPlayedAlbumKeys(int limit) const
{
    return top(pointers(albums_, [](const Album& album) { return album.plays > 0; }), limit,
               [](const Album& a, const Album& b) { return a.plays != b.plays ? a.plays > b.plays : a.key < b.key; },
               [](const Album& album) { return album.key; });
}

std::vector<QString> LibraryTally::likedAlbumKeysByPlays(int limit) const
{
    return top(pointers(albums_, [](const Album& album) { return album.liked; }), limit,
               [](const Album& a, const Album& b) {
                   return a.likedPlays != b.likedPlays ? a.likedPlays > b.likedPlays : a.key < b.key;
               },
               [](const Album& album) { return album.key; });
}

std::vector<QString> LibraryTally::albumKeysByEarliestAdded(int limit) const
{
    return top(pointers(albums_, [](const Album&) { return true; }), limit,
               [](const Album& a, const Album& b) {
                   // Dates compare as bytes, the greater first, so an album with an empty date
                   // comes after the dated ones.
                   return a.earliestAdded != b.earliestAdded ? a.earliestAdded > b.earliestAdded : a.key < b.key;
               },
               [](const Album& album) { return album.key; });
}

std::vector<QString> LibraryTally::mostPlayedArtistNames(int limit) const
{
    return top(pointers(artists_, [](const Artist& artist) { return artist.plays > 0; }), limit,
               [](const Artist& a, const Artist& b) { return a.plays != b.plays ? a.plays > b.plays : a.name < b.name; },
               [](const Artist& artist) { return artist.name; });
}

} // namespace Tolva
