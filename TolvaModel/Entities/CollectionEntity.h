#pragma once

#include "TolvaModel/Entities/MediaEntity.h"
#include "TolvaModel/Entities/SongCollection.h"

namespace Tolva {

// Base of albums, artists and playlists. Holds its songs strongly, in the collection's order; songs()
// hands out a copy of the list.
class CollectionEntity : public MediaEntity, public SongCollection {
public:
    // Whether the order of songs() means something (albums and playlists say so).
    static constexpr bool hasMeaningfulSongOrder = false;

    CollectionEntity(std::optional<QString> name, SongList songs);

    SongList songs() const override;
    virtual void setSongs(SongList songs);

private:
    SongList songs_;
};

} // namespace Tolva
