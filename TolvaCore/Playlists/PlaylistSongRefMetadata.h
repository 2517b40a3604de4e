#pragma once

#include "TolvaCore/References/SongRefKey.h"

namespace Tolva {

// The stored and transmitted form of a song reference: its four descriptive fields.
// A value; any thread.
using PlaylistSongRefMetadata = SongRefKey;

} // namespace Tolva
