#pragma once

#include "TolvaModel/Entities/Song.h"

#include <QString>

namespace Tolva {

// How a message names a song: its title, or its identifier when it has none.
inline QString titleOrIdentifier(const Song& song)
{
    return song.title().value_or(song.identifier());
}

} // namespace Tolva
