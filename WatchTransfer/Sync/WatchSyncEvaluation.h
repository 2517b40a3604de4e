#pragma once

#include "TolvaKernel/LibraryDatabase/PlaylistRows.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "WatchTransfer/Sync/WatchSyncSelection.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

namespace Tolva {

class LibraryDatabase;

// One pass of working out what the watch should hold: the newest songs of the selection within its
// budget, the revision naming them and the one delta that brings the watch to them. Pure but for the
// database reads; runs on the coordinator's evaluation queue.
namespace WatchSyncEvaluation {

struct Evaluation {
    std::vector<SongRecord> desired; // newest first
    QSet<QString> desiredIDs;
    QSet<QString> haves;
    std::optional<QByteArray> encodedDelta; // none when the metadata read or the encoding failed
    QString revision;
};

// Songs not of the system library, of the scope, newest first (equal dates by id), as long as the
// running total of their estimated sizes stays within capacityMB × 1,000,000 bytes.
std::vector<SongRecord> desiredSongs(const std::vector<SongRecord>& songs, const WatchSyncSelection::Scope& scope,
                                     qint64 capacityMB, const QHash<QString, std::vector<QString>>& playlistSongIDs);

std::optional<QByteArray> encodedDelta(const LibraryDatabase& database, const std::vector<SongRecord>& desired,
                                       const QSet<QString>& desiredIDs, const QSet<QString>& haves,
                                       const std::vector<PlaylistRows::StoredPlaylist>& playlists,
                                       const WatchSyncSelection::Scope& scope, const QString& revision);

// None when the songs or playlists cannot be read.
std::optional<Evaluation> evaluate(const LibraryDatabase& database, const std::vector<QString>& haves,
                                   const WatchSyncSelection& selection);

} // namespace WatchSyncEvaluation
} // namespace Tolva
