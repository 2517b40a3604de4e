#pragma once

#include "TolvaCore/Playlists/SmartPlaylist.h"

#include <memory>
#include <vector>

namespace Tolva {

class Library;

// The lists the library offers beside its sections: Liked Songs and the utility lists. Each query holds
// the library weakly and answers empty once it is gone.
namespace ReadyMadeLists {

SmartPlaylistPtr likedSongs(std::weak_ptr<Library> library);

// The enabled utility lists in build order (the user's order is applied afterwards).
std::vector<SmartPlaylistPtr> utilityLists(std::weak_ptr<Library> library);

} // namespace ReadyMadeLists

} // namespace Tolva
