#pragma once

#include "TolvaModel/Entities/CollectionEntity.h"

namespace Tolva {

// A named list of songs in playlist order; equal to another playlist of the same class and name.
class Playlist : public CollectionEntity {
public:
    static constexpr bool hasMeaningfulSongOrder = true;

    Playlist(std::optional<QString> name, SongList songs);
};

} // namespace Tolva
