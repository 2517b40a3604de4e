#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

namespace Tolva {

// The artwork caches that library changes invalidate.
class ArtworkCaching {
public:
    virtual ~ArtworkCaching() = default;
    // Drops the cached artwork of those songs' entities.
    virtual void invalidateArtwork(const SongList& songs) = 0;
    // Those songs' files were rewritten: their own artwork and their albums' and artists' are looked up
    // again, then "Artwork update is needed." is posted. Reads the songs on the calling thread.
    virtual void refreshArtwork(const SongList& songs) = 0;
    // Empties every artwork cache (index database and images).
    virtual void clearAll() = 0;
};

class DetachedArtworkCaches final : public ArtworkCaching {
public:
    void invalidateArtwork(const SongList&) override {}
    void refreshArtwork(const SongList&) override {}
    void clearAll() override {}
};

} // namespace Tolva
