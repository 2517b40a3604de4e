#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

namespace Tolva {

// The one way the interface changes a song's like, hide and shuffle-exclusion flags. The songs store
// and announce their own changes; the first like ever made also explains the feature once. Main thread.
class LibraryActions {
public:
    virtual ~LibraryActions() = default;

    static LibraryActions& shared();

    // Then shows the first-like explanation unless it was shown before, whatever the value, also for
    // no songs.
    virtual void setFavorite(bool favorite, const SongList& songs);
    virtual void setHidden(bool hidden, const SongList& songs);
    virtual void setSkipWhenShuffling(bool skip, const SongList& songs);

private:
    void explainFirstLike();
};

} // namespace Tolva
