#pragma once

#include "TolvaCore/Foundation/LibraryChangePayload.h"
#include "TolvaCore/Library/Tally/TallyFacts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

class Library;
class LibraryDatabase;

// The library's tally kept in step with it: after a change of some songs only their rows are read
// again, after a change of plays or likes only the user data; a full refresh, or a change that says
// nothing of what changed, reads everything. Its library tells it of each change where the change is
// stored (`tell`, any thread), so that its listeners run without waiting for the main thread.
//
// One tally per library, made with it and owned by it, is lent to everyone who follows it (the list
// manager and the statistics): `of` answers it.
//
// Where state lives: what waits to be read behind `pendingMutex_`, which the main thread takes only
// to add to it; the facts and the last tally behind `factsMutex_`, held by `current` on the thread
// that reads the database. Any thread may note a change or ask for `current`; while one caller reads,
// the others wait for its read (never for a queue) and then share its tally. Listeners behind
// `listenersMutex_`, called outside it. So the main thread never waits on a read.
class KeptTally : public std::enable_shared_from_this<KeptTally> {
public:
    // What a change told of: some or all songs (the library's `changed`), or plays and likes only.
    enum class Noted { songs, userData };

    static std::shared_ptr<KeptTally> make();
    // The library's own tally (none: a tally of its own).
    static std::shared_ptr<KeptTally> of(const std::shared_ptr<Library>& library);

    // `changed` runs after the tally was told of a change (on the thread that told it), with the songs'
    // change when it was one, so that a holder can schedule a new count; until the answered
    // handle is dropped.
    using Listening = std::shared_ptr<void>;
    using Listener = std::function<void(Noted, const std::optional<LibraryChangePayload>&)>;
    [[nodiscard]] Listening listen(Listener changed);

    // None or a full refresh: every song. Any thread; tells no listener.
    void noteChange(const std::optional<LibraryChangePayload>& payload);
    void noteUserDataChange();
    // Notes the change and tells the listeners, on the calling thread.
    void tell(Noted noted, const std::optional<LibraryChangePayload>& payload = std::nullopt);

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
    void announce(Noted noted, const std::optional<LibraryChangePayload>& payload) const;

    mutable std::mutex listenersMutex_;
    std::uint64_t lastListener_ = 0;
    std::vector<std::pair<std::uint64_t, Listener>> listeners_;
    std::mutex pendingMutex_;
    Pending pending_{true, true, {}};
    std::mutex factsMutex_;
    TallyFacts facts_;
    std::shared_ptr<const LibraryTally> tally_;
};

} // namespace Tolva
