#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace Tolva {

class SmartPlaylist;

// The user's order of the utility lists, stored under "utilityPlaylistOrder" as the lists' keys.
namespace UtilityListOrder {

// The settings key's raw text, else the name, else "".
QString keyOf(const Playlist& list);

// Lists named in the order first, in that order; the rest after them in the given order. An order that
// is absent, empty or holds anything but texts leaves the lists as given.
PlaylistList ordered(PlaylistList lists, const std::optional<QVariantList>& order);
// The same, with the stored order.
PlaylistList ordered(PlaylistList lists);

// The keys of the lists, in order, for storing.
QVariantList keys(const PlaylistList& lists);

} // namespace UtilityListOrder

} // namespace Tolva
