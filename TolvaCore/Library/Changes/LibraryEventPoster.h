#pragma once

#include "TolvaCore/Library/Changes/LibraryEvents.h"

#include <functional>
#include <memory>

namespace Tolva {

// The library's side of its events: any thread hands a change here once it is stored, and the events
// are emitted on the main thread on a later turn (see LibraryEvents for how they coalesce). Copies share
// the one events object; a delivery still waiting when the last copy goes never runs, and one posted to
// a main scheduler since replaced does not hold back the changes after it.
class LibraryEventPoster {
public:
    LibraryEventPoster();

    LibraryEvents& events() const;

    void changed(const LibraryChangePayload& payload) const;
    void writeFailed(const QString& message) const;
    void updateStarted(bool userRequested) const;
    void playlistsChanged(bool fromSmartPlaylists) const;
    // Each one on its own.
    void flagsEdited() const;
    void fileUnreadable() const;
    void recoveryNeeded(const QVariantList& discrepancies) const;

private:
    // Emits on the main thread's next turn, uncoalesced.
    void emitNextTurn(std::function<void(LibraryEvents&)> emission) const;

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace Tolva
