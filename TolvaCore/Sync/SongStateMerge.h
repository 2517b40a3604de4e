#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QSet>
#include <QString>

#include <vector>

namespace Tolva {

class PortableLibrary;

namespace Sync {

class LocalSongIndex;

// What a one-way run takes from the songs both sides have, and which of the other side's playlists it
// mirrors. No state; the songs' own setters do their bookkeeping, on the caller's thread.
namespace SongStateMerge {

// Into the local song from the received one: the larger play and skip counts, the later date last
// played, the earlier date added, the received favourite, hidden and skip-when-shuffling flags, and the
// received lyrics where the local song has none. Answers whether anything changed.
bool mergeInto(Song& local, const Song& received);

struct Merged {
    // Local songs that changed, once each, in the order met.
    SongList changed;
    // Received songs of the entries that matched no local song: they lend nothing.
    int unmatched = 0;
};
// The received songs whose identifiers are among `identifiers`, each merged into its local match; the
// flags only when the received library shows some user state (one sent without it reads as all unliked).
Merged mergeMatched(const PortableLibrary& received, const QSet<QString>& identifiers, const LocalSongIndex& local);

// The playlists of the other side, as this side takes them: those named like a built-in list
// (`reservedLowercased`) or without a name are left out.
struct PlaylistPlan {
    struct Created {
        QString name;
        SongList songs;
    };
    struct Appended {
        QString name;
        // Only songs the local playlist does not hold yet, in the received order.
        SongList songs;
    };
    std::vector<Created> created;
    std::vector<Appended> appended;
};
// `localPlaylists` are this library's user playlists. A received playlist none of whose songs is here
// creates nothing; an empty one creates an empty playlist.
PlaylistPlan planPlaylists(const PlaylistList& received, const LocalSongIndex& local, const PlaylistList& localPlaylists,
                           const QSet<QString>& reservedLowercased);

} // namespace SongStateMerge

} // namespace Sync
} // namespace Tolva
