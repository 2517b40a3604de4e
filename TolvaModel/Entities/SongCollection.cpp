/*
 * Answers questions about a whole collection from the copy that songs() returns, so no collection
 * lock is held while the songs are asked. List entries must not be null.
 */
#include "TolvaModel/Entities/SongCollection.h"

#include "TolvaModel/Entities/Song.h"

#include <algorithm>

namespace Tolva {

namespace {

template <typename Predicate>
bool allNonEmpty(const SongList& songs, Predicate predicate)
{
    // all_of is true for an empty range, so the explicit test makes an empty collection answer
    // false.
    return !songs.empty() && std::all_of(songs.begin(), songs.end(), predicate);
}

} // namespace

bool SongCollection::allSongsFavorite() const
{
    return allNonEmpty(songs(), [](const SongPtr& song) { return song->isFavorite(); });
}

bool SongCollection::allSongsSkipWhenShuffling() const
{
    return allNonEmpty(songs(), [](const SongPtr& song) { return song->skipWhenShuffling(); });
}

bool SongCollection::allSongsHidden() const
{
    return allNonEmpty(songs(), [](const SongPtr& song) { return song->isHidden(); });
}

qint64 SongCollection::totalPlayCount() const
{
    qint64 total = 0;
    for (const SongPtr& song : songs())
        total += song->playCount();
    return total;
}

} // namespace Tolva
