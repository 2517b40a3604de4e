/*
 * Files each visible, matchable local song under its identity's bucket key, so a lookup compares a
 * received song only with those sharing its key. Both sides build their identity through
 * identityOf, which keeps them comparable.
 */
#include "TolvaCore/Sync/LocalSongIndex.h"

#include "TolvaModel/Entities/Song.h"

namespace Tolva::Sync {

LocalSongIndex::LocalSongIndex(const SongList& localSongs)
{
    for (const SongPtr& song : localSongs) {
        if (!song || song->isHidden())
            continue;
        SongFuzzyIdentity identity = identityOf(*song);
        if (!identity.isMatchable())
            continue;
        buckets_[identity.bucketKey()].emplace_back(std::move(identity), song);
    }
}

SongFuzzyIdentity LocalSongIndex::identityOf(const Song& song)
{
    // An empty album artist counts as missing: with album artist "" and artist "Nina", the song is
    // identified by "Nina".
    const std::optional<QString> albumArtist = song.albumArtistName();
    const bool hasAlbumArtist = albumArtist && !albumArtist->isEmpty();
    return SongFuzzyIdentity(song.title(), hasAlbumArtist ? albumArtist : song.artistName(), song.albumTitle(),
                             song.playbackDuration(), song.albumTrackNumber());
}

SongPtr LocalSongIndex::match(const Song& received) const
{
    const SongFuzzyIdentity identity = identityOf(received);
    if (!identity.isMatchable())
        return nullptr;
    const auto bucket = buckets_.constFind(identity.bucketKey());
    if (bucket == buckets_.constEnd())
        return nullptr;
    // Sharing a key is not yet a match, so each candidate is still compared in full.
    for (const auto& [candidate, song] : *bucket)
        if (candidate.matches(identity))
            return song;
    return nullptr;
}

SongList LocalSongIndex::matches(const SongList& received) const
{
    SongList found;
    // A null entry is skipped like an unmatched song, so positions in the result need not line up
    // with those in `received`.
    for (const SongPtr& song : received)
        if (SongPtr local = song ? match(*song) : nullptr)
            found.push_back(std::move(local));
    return found;
}

} // namespace Tolva::Sync
