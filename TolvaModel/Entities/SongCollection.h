#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QtGlobal>

namespace Tolva {

// Anything that holds songs, with the answers menus and the home screen ask of it. Each answer reads
// the songs once through songs() and every flag through the song's own accessor.
class SongCollection {
public:
    virtual ~SongCollection() = default;

    virtual SongList songs() const = 0;

    // False for no songs.
    bool allSongsFavorite() const;
    bool allSongsSkipWhenShuffling() const;
    bool allSongsHidden() const;
    qint64 totalPlayCount() const;
};

} // namespace Tolva
