#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/PlaylistRecord.h"

#include <QHash>

#include <vector>

namespace Tolva {

// Rows of playlists and playlist_songs. The playlists of one kind are always written whole.
class PlaylistRows {
public:
    explicit PlaylistRows(DatabaseAccess& access) : access_(access) {}

    // A playlist with the identifiers of its songs in stored order.
    struct StoredPlaylist {
        PlaylistRecord record;
        std::vector<QString> songIDs;

        bool operator==(const StoredPlaylist& other) const = default;
    };

    // In one transaction, removes every playlist of kind `type` with its entries, then saves the
    // records in order, each with the songs `songIDs` lists under its id. Songs missing from `songs`
    // are dropped (their index still counts), a song listed twice keeps its first place, and entries
    // of `songIDs` that name no record are ignored.
    void replacePlaylists(const QString& type, const std::vector<PlaylistRecord>& records,
                          const QHash<QString, std::vector<QString>>& songIDs);

    // Every "user" playlist in order_index order, with its song identifiers in position order; the
    // entries are read in batches of `idBatchSize` playlists within the same snapshot.
    std::vector<StoredPlaylist> fetchPlaylists() const;
    // As many as fetchPlaylists lists, without reading their entries.
    qint64 userPlaylistCount() const;

private:
    DatabaseAccess& access_;
};

} // namespace Tolva
