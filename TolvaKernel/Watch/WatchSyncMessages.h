#pragma once

#include "TolvaKernel/LibraryDatabase/PlaylistRecord.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/UserMetadataRecord.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace Tolva {

// The messages of the watch link: values, any thread.

// What the watch holds: the songs whose audio is there, ids ascending, and the revision naming them.
struct WatchSyncStatus {
    qint64 version = 1;
    QString revision;
    std::vector<QString> songIDs;

    bool operator==(const WatchSyncStatus& other) const = default;
};

// One playlist for the watch with its whole song list in playlist order.
struct WatchPlaylistPayload {
    PlaylistRecord playlist;
    std::vector<QString> songIDs;

    bool operator==(const WatchPlaylistPayload& other) const = default;
};

// The program's instructions: `upsertSongs` is every song the watch is to hold, each `filename` its wire
// filename; the watch removes whatever the list lacks.
struct WatchSyncDelta {
    qint64 version = 1;
    QString revision;
    std::vector<SongRecord> upsertSongs;
    std::vector<QString> removeSongIDs;
    std::vector<WatchPlaylistPayload> playlists;
    std::vector<UserMetadataRecord> userMetadata;

    bool operator==(const WatchSyncDelta& other) const = default;
};

// The metadata of one file transfer. The dictionary form is what travels beside a file.
struct WatchFileEnvelope {
    enum class Kind { audio, delta };

    QString songID;
    QString filename;
    Kind kind = Kind::audio;

    // Exactly "songID", "filename" and "kind" ("audio" or "delta").
    QVariantMap metadata() const;
    // None when "songID" or "filename" is missing or not text. "kind" is delta only for the text "delta".
    static std::optional<WatchFileEnvelope> fromMetadata(const QVariantMap& metadata);

    bool operator==(const WatchFileEnvelope& other) const = default;
};

} // namespace Tolva
