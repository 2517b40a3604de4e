#pragma once

#include "TolvaKernel/Watch/WatchJsonWriter.h"
#include "TolvaKernel/Watch/WatchSyncMessages.h"

#include <QJsonObject>

namespace Tolva::WatchRecordJson {

// The library's records as the watch link writes them: column names as keys, optional fields left out
// when absent or not finite, dates as seconds since 2001-01-01 UTC.
// Pure; any thread.
void write(WatchJsonWriter& out, const SongRecord& song);
void write(WatchJsonWriter& out, const PlaylistRecord& playlist);
void write(WatchJsonWriter& out, const UserMetadataRecord& metadata);

// Throw SyncDecodingError for a missing required key or a value of the wrong type.
SongRecord decodeSong(const QJsonObject& object);
PlaylistRecord decodePlaylist(const QJsonObject& object);
UserMetadataRecord decodeUserMetadata(const QJsonObject& object);

} // namespace Tolva::WatchRecordJson
