#pragma once

#include <QString>

namespace Tolva {
class LibraryDatabase;
}

namespace Tolva::LibrarySalvage {

// How many rows each step read or moved.
struct Tally {
    qint64 songs = 0;
    qint64 userMetadata = 0;
    qint64 playEvents = 0;
    qint64 playlists = 0;
    qint64 playlistSongs = 0;

    qint64 total() const { return songs + userMetadata + playEvents + playlists + playlistSongs; }
};

// Reads what a damaged library file still holds, table by table and row by row, stepping over the
// pages that no longer read: the songs' identities (id and file URL), what the listener did with them
// (plays, likes, play events) and the playlists. The rows are added to the salvage file at
// `salvagePath` (made when missing), which is rewritten whole beside itself and then moved into place.
// Throws std::runtime_error when the salvage file cannot be written; a damaged file that yields
// nothing gives an empty tally.
Tally salvage(const QString& damagedPath, const QString& salvagePath);

// Moves the salvaged rows whose songs the live library holds now (the same id, else the same file
// URL) into it, in one write, and drops them from the salvage file; playlists move at once. Plays
// and likes merge by keeping the larger count, so a row merged twice changes nothing. The salvage
// file goes once nothing is left in it. Database queue of `live`. Throws what the writes throw.
Tally merge(const QString& salvagePath, LibraryDatabase& live);

} // namespace Tolva::LibrarySalvage
