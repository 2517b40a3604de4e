#pragma once

#include "TolvaCore/Library/Neighbours/LibraryListManaging.h"

#include "TolvaCore/Foundation/LibraryChangePayload.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace Tolva {

class KeptTally;
class Library;
class PlaylistsHelper;

// Owns the ready-made lists beside the library's sections (Liked Songs, the utility lists, the album
// lists) and the playlist groups, and announces their changes through the library's events
// (`playlistsChanged`).
//
// Where state lives: each group and the album lists are immutable snapshots swapped under `mutex_`;
// readers on any thread copy the pointers they need and never wait for a computation. Lists are built
// on the main thread; their songs and the album lists are computed on the manager's own serial update
// queue, which reads the database on its own thread (reads never queue behind the database queue).
// The album lists come from the library's tally kept in step with its changes (KeptTally, lent to the
// statistics too), taken on the update queue at its first use.
class LibraryListManager final : public LibraryListManaging,
                                 public std::enable_shared_from_this<LibraryListManager> {
public:
    explicit LibraryListManager(std::weak_ptr<Library> library);
    // The factory the launch installs for the library's list manager, handed to the playlists helper
    // whose edits it takes (when that still lives).
    static std::shared_ptr<LibraryListManager> make(Library& library);
    static std::shared_ptr<LibraryListManager> make(Library& library, const std::weak_ptr<PlaylistsHelper>& playlists);
    // Main thread: the play queue moved to another song, so History runs again. The launch connects it.
    void queueMovedOn();
    bool runsOnOwnQueue() const { return updateQueue_.isCurrent(); }

    LibraryPlaylistGroups playlists() const override;
    void setUserPlaylists(PlaylistList playlists) override;
    void appendUserPlaylists(const PlaylistList& playlists) override;
    LibraryDynamicLists lists() const override;

    // Main thread: new list objects (no query runs here), each starting from the songs of the list it
    // replaces; empty the first time.
    void buildLists() override;
    // Runs the three album lists on the update queue, and Liked Songs when plays or likes changed since
    // its last run here (a change of songs runs it through its own observer); requests made before the
    // run starts make one run.
    void updateDynamicLists() override;
    // Queues a run of every smart and utility list's query.
    void refreshSmartPlaylistSongs() override;
    void refreshSystemLibraryPlaylists() override;
    // Any thread: the announcement goes to the main queue from here, one hop, coalesced by name.
    void notifyPlaylistsUpdated(bool fromSmartPlaylists) override;
    void addUpdateOperation(std::function<void()> operation) override;

    // Edits of the playlists helper (main thread); each replaces the group as a whole.
    void setUtilityLists(PlaylistList lists);

    // Tests and benchmarks: computes on the calling thread what the queued operations compute.
    void refreshSmartPlaylistSongsNow();
    void updateDynamicListsNow();
    // What the library's changes of songs, and of plays and likes, tell the album lists.
    void noteLibraryChange(const std::optional<LibraryChangePayload>& payload);
    void noteUserDataChange();

private:
    template <class Change>
    void changeGroups(Change&& change);
    std::shared_ptr<KeptTally> keptTally();

    std::weak_ptr<Library> library_;
    mutable std::mutex mutex_;
    std::shared_ptr<const LibraryPlaylistGroups> groups_;
    std::shared_ptr<const LibraryDynamicLists> lists_;
    std::shared_ptr<KeptTally> tally_; // lent: the statistics follow the same one
    std::shared_ptr<void> tallyListening_;
    std::atomic<bool> updateQueued_{false};
    LibrarySongChanges songChanges_; // behind mutex_: noted since the smart lists last followed them
    std::atomic<bool> likedDue_{true}; // plays or likes changed since Liked Songs last ran here
    std::atomic<bool> historyDue_{false}; // the queue moved to another song since History last ran here
    VeskKitCore::SerialQueue updateQueue_; // last: drained first when the manager goes
};

} // namespace Tolva
