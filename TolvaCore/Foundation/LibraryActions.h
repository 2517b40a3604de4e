#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <memory>

namespace Tolva {

class AlertPresenting;

// The one way the interface changes a song's like, hide and shuffle-exclusion flags. The songs store
// and announce their own changes; the first like ever made also explains the feature once, through the
// alerts it is made with (none: the explanation is dropped). The launch makes one and hands it to the
// screens and commands that change flags. Main thread.
class LibraryActions {
public:
    explicit LibraryActions(std::shared_ptr<AlertPresenting> alerts) : alerts_(std::move(alerts)) {}
    virtual ~LibraryActions() = default;

    // Then shows the first-like explanation unless it was shown before, whatever the value, also for
    // no songs.
    virtual void setFavorite(bool favorite, const SongList& songs);
    virtual void setHidden(bool hidden, const SongList& songs);
    virtual void setSkipWhenShuffling(bool skip, const SongList& songs);

private:
    void explainFirstLike();

    const std::shared_ptr<AlertPresenting> alerts_;
};

} // namespace Tolva
