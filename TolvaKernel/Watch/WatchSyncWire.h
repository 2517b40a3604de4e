#pragma once

#include "TolvaKernel/Watch/WatchSyncMessages.h"

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QByteArrayView>

namespace Tolva::WatchSyncWire {

constexpr qint64 currentVersion = 1;
// A delta carried as a message at most this long; a longer one travels as a file.
constexpr qsizetype liveMessageLimit = 50'000;
// No message inflates past this: a delta of a hundred thousand songs is a few tens of MiB, and a peer's
// stream that would pass it is refused before it is held whole.
constexpr qsizetype inflatedLimit = qsizetype(64) * 1024 * 1024;

enum class WireErrorCode {
    compressionFailed,
    decompressionFailed, // not a raw DEFLATE stream, cut short, or past inflatedLimit
    decodingFailed,      // not JSON, a required key missing, or a value of the wrong type
};
using WireError = VeskKitCore::ErrorOf<WireErrorCode>;

// A message is the raw DEFLATE stream (no header, no checksum) of one compact JSON object with sorted
// keys; dates are seconds since 2001-01-01 UTC. Equal values give equal bytes. A number that is not
// finite is never written: an optional one is left out and a duration becomes 0, so one damaged song
// cannot stop every delta. Any thread; throws WireError.
QByteArray encode(const WatchSyncStatus& status);
QByteArray encode(const WatchSyncDelta& delta);

// The whole message or WireError; never a part of one. An empty message is a decoding failure, not a
// decompression one. The version is not checked here: readers drop any other than currentVersion.
WatchSyncStatus decodeStatus(QByteArrayView bytes);
WatchSyncDelta decodeDelta(QByteArrayView bytes);

} // namespace Tolva::WatchSyncWire
