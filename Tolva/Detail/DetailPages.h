#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

namespace Tolva {

struct PageFactories;

// Fills the album, playlist and home pages of the window's page factories.
void installDetailPages(PageFactories& pages);

namespace PlaylistKeys {
// The key a playlist is opened by: "user:" and its identifier for a user playlist, "smart:" and its
// name for every other.
QString keyOf(const Playlist& playlist);
PlaylistPtr find(const PlaylistList& playlists, const QString& key);
} // namespace PlaylistKeys

} // namespace Tolva
