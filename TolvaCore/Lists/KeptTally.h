#pragma once

#include "TolvaCore/Library/Changes/LibraryChangePayload.h"
#include "TolvaCore/Lists/TallyFacts.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tolva {

class LibraryDatabase;

// The library's tally kept in step with it: after a change of some songs only their rows are read
// again, after a change of plays or likes only the user data; a full refresh, or a change that says
// nothing of what changed, reads everything. Observes "Library has been updated." (the songs) and
// "Smart Playlist update requested." (user data) itself.
//
// Where state lives: what waits to be read behind `pendingMutex_`, which the main thread takes only
// to add to it; the facts and the last tally behind `factsMutex_`, held by `current` on the thread
// that reads the database. So the main thread never waits on a read.
class KeptTally : public std::enable_shared_from_this<KeptTally> {
public:
    // `changed` runs after a notification told of a change (on the thread that posted it), so that
    // the owner can schedule a new count.
    static std::shared_ptr<KeptTally> make(std::function<void()> changed = {});

    // None or a full refresh: every song. Any thread; runs no `changed`.
    void noteChange(const std::optional<LibraryChangePayload>& payload);
    void noteUserDataChange();

    // The tally with everything noted so far read in; the same object while nothing was noted. Throws
    // what the database throws, and what was waiting then waits for the next call.
    std::shared_ptr<const LibraryTally> current(const LibraryDatabase& database);

private:
    struct Pending {
        bool everything = false;
        bool userData = false;
        QSet<QString> songs;
        bool any() const { return everything || userData || !songs.isEmpty(); }
    };
    KeptTally() = default;
    void merge(const Pending& change);
    void announce() const;

    std::function<void()> changed_;
    std::mutex pendingMutex_;
    Pending pending_{true, true, {}};
    std::mutex factsMutex_;
    TallyFacts facts_;
    std::shared_ptr<const LibraryTally> tally_;
    std::vector<VeskKitCore::NotificationObservation> observations_; // last: ended first
};

} // namespace Tolva
