#pragma once

#include "TolvaCore/Sync/FlagSyncMerge.h"

#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class Library;
class LibraryEvents;

namespace Sync {

// What the flag mirror needs of the library: the flag rows, the setting of received values through the
// songs, and the stamps that make those values the sender's.
class FlagMirrorLibrary {
public:
    virtual ~FlagMirrorLibrary() = default;
    // Off the main thread. None while there is no library to read (none yet, or it awaits the restart
    // that follows a restore); throws the library's error when the read fails.
    virtual std::optional<std::vector<FlagSyncRow>> flagRows() = 0;
    // Main thread. Sets each change's flag on its song through the song's own setter; a song gone from
    // the library is skipped. Answers the changes made.
    virtual std::vector<FlagSyncMerge::Change> applyChanges(const std::vector<FlagSyncMerge::Change>& chunk) = 0;
    // Main thread. Queues stamps with each decision's time and device after the stamps the setters queued.
    virtual void restamp(const std::vector<FlagSyncMerge::Change>& applied) = 0;
    // Main thread. The library's events, whose changes bring a pass; none: no library to follow.
    virtual LibraryEvents* libraryEvents() = 0;
};

// The library handed in, as the flag mirror sees it, held weakly.
std::shared_ptr<FlagMirrorLibrary> makeLibraryFlagMirror(std::weak_ptr<Library> library);

} // namespace Sync
} // namespace Tolva
