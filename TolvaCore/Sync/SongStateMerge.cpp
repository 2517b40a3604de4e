/*
 * Brings the state of received songs into their local matches and works out what becomes of
 * received playlists. mergeMatched() walks the received library, finds the local match through the
 * index and hands the pair to merge(), the one place that holds the rule for each field;
 * mergeInto() does the same for a single pair. planPlaylists() changes no playlist itself but
 * returns what to create and what to append.
 */
#include "TolvaCore/Sync/SongStateMerge.h"

#include "TolvaCore/Library/Export/PortableLibrary.h"
#include "TolvaCore/Sync/LocalSongIndex.h"

#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include <algorithm>

namespace Tolva::Sync::SongStateMerge {

namespace {

// A library sent without its user state reads as never played and never liked: its flags, which win in
// both directions, would clear this library's. They are taken only from a library showing some state.
bool showsUserState(const PortableLibrary& library)
{
    for (const SongList& section : library.sortedSongs())
        for (const SongPtr& song : section)
            if (song->isFavorite() || song->skipWhenShuffling() || song->playCount() > 0 || song->skipCount() > 0 ||
                song->dateLastPlayed())
                return true;
    return false;
}

// Each field is compared before it is set, so a setter runs only for a real difference and the
// result tells whether there was one.
bool merge(Song& local, const Song& received, bool takeFlags)
{
    bool changed = false;
    const auto take = [&changed](bool differs, auto&& set) {
        if (differs) {
            set();
            changed = true;
        }
    };
    take(local.playCount() < received.playCount(), [&] { local.setPlayCount(received.playCount()); });
    take(local.skipCount() < received.skipCount(), [&] { local.setSkipCount(received.skipCount()); });
    const std::optional<QDateTime> played = received.dateLastPlayed();
    // A local song without a date takes the received one; where both have one, only a later date
    // wins: 3 May here and 1 May received leaves 3 May.
    take(played && (!local.dateLastPlayed() || *played > *local.dateLastPlayed()), [&] { local.setDateLastPlayed(played); });
    const QDateTime added = received.dateAdded();
    // An invalid received date says nothing and is passed over; a valid one replaces a missing or
    // later local date.
    take(added.isValid() && (!local.dateAdded().isValid() || added < local.dateAdded()), [&] { local.setDateAdded(added); });
    take(takeFlags && local.isFavorite() != received.isFavorite(), [&] { local.setFavorite(received.isFavorite()); });
    take(local.isHidden() != received.isHidden(), [&] { local.setHidden(received.isHidden()); });
    take(takeFlags && local.skipWhenShuffling() != received.skipWhenShuffling(),
         [&] { local.setSkipWhenShuffling(received.skipWhenShuffling()); });
    const std::optional<QString> lyrics = received.lyrics();
    const std::optional<QString> held = local.lyrics();
    take(lyrics && !lyrics->isEmpty() && (!held || held->isEmpty()), [&] { local.setLyrics(lyrics); });
    return changed;
}

} // namespace

bool mergeInto(Song& local, const Song& received)
{
    return merge(local, received, true);
}

Merged mergeMatched(const PortableLibrary& received, const QSet<QString>& identifiers, const LocalSongIndex& local)
{
    Merged merged;
    QSet<const Song*> seen;
    // Judged once over the whole received library, including songs outside `identifiers`, so a few
    // unplayed songs from a library in use still bring their flags.
    const bool takeFlags = showsUserState(received);
    for (const SongList& section : received.sortedSongs()) {
        for (const SongPtr& song : section) {
            if (!identifiers.contains(song->identifier()))
                continue;
            const SongPtr match = local.match(*song);
            if (!match) {
                ++merged.unmatched;
                continue;
            }
            // merge() stands first in the condition so that it runs for each matched song, even
            // when two received songs share a local match; the set only keeps that match from
            // being listed twice.
            if (merge(*match, *song, takeFlags) && !seen.contains(match.get())) {
                seen.insert(match.get());
                merged.changed.push_back(match);
            }
        }
    }
    return merged;
}

PlaylistPlan planPlaylists(const PlaylistList& received, const LocalSongIndex& local, const PlaylistList& localPlaylists,
                           const QSet<QString>& reservedLowercased)
{
    PlaylistPlan plan;
    for (const PlaylistPtr& playlist : received) {
        const std::optional<QString> name = playlist->name();
        if (!name || name->isEmpty() || reservedLowercased.contains(name->toLower()))
            continue;
        const SongList songs = local.matches(playlist->songs());
        // Names must agree exactly, case included, whereas the reserved names above are compared
        // in lower case.
        const auto existing = std::find_if(localPlaylists.begin(), localPlaylists.end(),
                                           [&](const PlaylistPtr& held) { return held->name() == name; });
        if (existing != localPlaylists.end()) {
            const SongList held = (*existing)->songs();
            SongList missing;
            for (const SongPtr& song : songs) {
                const auto same = [&](const SongPtr& other) { return other->identifier() == song->identifier(); };
                // Looks at the songs gathered so far as well as those held: with A and B held and
                // A, C, C matched, C is appended once.
                if (std::none_of(held.begin(), held.end(), same) && std::none_of(missing.begin(), missing.end(), same))
                    missing.push_back(song);
            }
            if (!missing.empty())
                plan.appended.push_back({*name, std::move(missing)});
            continue;
        }
        if (songs.empty() && !playlist->songs().empty())
            continue;
        plan.created.push_back({*name, songs});
    }
    return plan;
}

} // namespace Tolva::Sync::SongStateMerge
