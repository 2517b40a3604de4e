#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

namespace Tolva {

struct PageFactories;

// Fills the album, playlist and home pages of the window's page factories.
void installDetailPages(PageFactories& pages);

namespace PlaylistKeys {
// The playlist opened by a key of `WindowRequests::playlistKey`.
PlaylistPtr find(const PlaylistList& playlists, const QString& key);
} // namespace PlaylistKeys

} // namespace Tolva
