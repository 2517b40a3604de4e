#pragma once

#include "TolvaCore/Sync/SyncProfile.h"
#include "TolvaCore/Sync/SyncProfileEvents.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QString>

#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace Tolva::Sync {

// Every sync profile of this device, at most one per other device, kept in memory and written whole to
// one JSON file ("Tolva Sync Profiles" in the application-support folder) 1 s after the last change.
// Reads and changes may come from any thread (a shared lock); each change is told by its events'
// profilesChanged on the main thread, on the turn after it. The debounce runs
// on the main queue, the write on the storage's own queue, so the main thread never waits on the disk
// except in saveNow, which quit calls so that no change is lost.
//
// A file that does not read is moved aside before anything is written over it; a profile in it that
// does not read is skipped (and the file moved aside) rather than taking the others with it.
class SyncProfileStorage : public std::enable_shared_from_this<SyncProfileStorage> {
public:
    static constexpr double saveDebounceSeconds = 1.0;
    // "Tolva Sync Profiles" in the application-support folder.
    static QString defaultPath();

    // Reads the file on the calling thread: make it off the main thread. Changes are told through events
    // (one of its own when none is given), which the storage keeps alive.
    static std::shared_ptr<SyncProfileStorage> open(const QString& path,
                                                    std::shared_ptr<SyncProfileEvents> events = nullptr);
    ~SyncProfileStorage();

    const SyncProfileEvents& events() const { return *events_; }

    // Exact comparison of the identifier.
    std::optional<SyncProfile> profileFor(const QString& peerUUID) const;
    std::vector<SyncProfile> allProfiles() const;
    // Replaces the stored profile of the same peer in its place, else appends; stored unchanged.
    void update(const SyncProfile& profile);
    // Every profile of that peer; announced and saved even when there was none.
    void removeProfile(const QString& peerUUID);

    // Writes a pending change now and waits for it; throws VeskKitCore::StorageError when the write
    // fails (the change stays pending). Nothing to write: nothing happens.
    void saveNow();
    // Waits for writes already started (tests).
    void waitForWrites() { queue_.drain(); }

private:
    SyncProfileStorage(QString path, std::shared_ptr<SyncProfileEvents> events);
    void load();
    void changed();
    void writePending();

    QString path_;
    std::shared_ptr<SyncProfileEvents> events_; // emitted on the main thread only
    mutable std::shared_mutex mutex_;
    std::vector<SyncProfile> profiles_; // guarded by mutex_
    bool needsSave_ = false;            // guarded by mutex_
    std::uint64_t saveGeneration_ = 0;  // main thread
    VeskKitCore::SerialQueue queue_;
};

} // namespace Tolva::Sync
