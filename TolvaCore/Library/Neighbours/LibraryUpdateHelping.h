#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace Tolva {

// The result of one scan, handed to convergence.
struct LibraryUpdateContainer {
    SongList importedSongs;             // found new or changed
    std::vector<QUrl> otherExistingURLs; // the sources' songs that exist unchanged
    bool isFileBased = false;
    // Present when the scan streamed its songs batch by batch into the library already.
    std::optional<int> streamedFileDeltaCount;
};

// The weighted phases of an update's progress.
enum class LibraryUpdatePhase { scanFiles, extractMetadata, systemLibraryGather, matchAndMerge, convergence };

// What the library needs of the update helper of the maintenance subsystem (scans, folder watching).
class LibraryUpdateHelping {
public:
    struct UserRequests {
        bool fullRescan = false;
        bool fileRescan = false;
        bool intentionalFolderChange = false;
    };

    virtual ~LibraryUpdateHelping() = default;

    // Called once per update with the final container, on whatever thread the helper runs.
    virtual void setFinalContainerReady(std::function<void(const LibraryUpdateContainer&)> handler) = 0;
    virtual void startMonitoringIfEnabled() = 0;
    // Stops the folder monitor when it is watching (the library folder changed).
    virtual void stopMonitoringIfActive() = 0;
    // Runs one update; ends by calling the final-container handler. May throw when it cannot start.
    virtual void updateLibrary() = 0;
    virtual UserRequests userRequests() const = 0;
    virtual void setUserRequests(const UserRequests& requests) = 0;
    // Reports a phase's fraction to the progress aggregator (synchronously on its queue).
    virtual void reportPhaseProgress(LibraryUpdatePhase phase, double fraction) = 0;
    // After an update: drops both containers and their received flags, clears the user requests and
    // resets the progress aggregator.
    virtual void resetAfterUpdate() = 0;
};

// Until the maintenance subsystem supplies its helper: nothing is scanned or watched.
class DetachedUpdateHelper final : public LibraryUpdateHelping {
public:
    void setFinalContainerReady(std::function<void(const LibraryUpdateContainer&)> handler) override
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void startMonitoringIfEnabled() override {}
    void stopMonitoringIfActive() override {}
    void updateLibrary() override {}
    UserRequests userRequests() const override
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void setUserRequests(const UserRequests& requests) override
    {
        std::lock_guard lock(mutex_);
        requests_ = requests;
    }
    void reportPhaseProgress(LibraryUpdatePhase, double) override {}
    void resetAfterUpdate() override { setUserRequests({}); }

private:
    mutable std::mutex mutex_;
    std::function<void(const LibraryUpdateContainer&)> handler_;
    UserRequests requests_;
};

} // namespace Tolva
