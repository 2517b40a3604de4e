#pragma once

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Library/Neighbours/ArtworkCaching.h"
#include "TolvaCore/Library/Neighbours/DeleteConfirming.h"
#include "TolvaCore/Library/Neighbours/FlagCloudSyncing.h"
#include "TolvaCore/Library/Neighbours/LibraryBackingUp.h"
#include "TolvaCore/Library/Neighbours/LibrarySubscriptions.h"
#include "TolvaCore/Library/Neighbours/LibraryListManaging.h"
#include "TagBridge/LibraryTagReading.h"
#include "TolvaCore/Library/Neighbours/LibraryUpdateHelping.h"
#include "TolvaCore/Library/Neighbours/LibraryValidating.h"
#include "TolvaCore/Library/Neighbours/PlayQueueing.h"
#include "TolvaCore/Library/Neighbours/SystemLibraryUpdating.h"
#include "TolvaCore/Library/Neighbours/TrashFileRemover.h"

#include <functional>
#include <memory>

namespace Tolva {

class Library;
class LibraryEvents;
class SongRefEvents;

// How the library gets the services of other subsystems. The launch composes them, each subsystem adding
// its factory, and hands them to the library it makes; a factory left empty gives a detached stand-in, so
// the library works without that subsystem. The factories of the three objects the library owns get the library itself;
// the queue's gets the library's events and those of its song references, which it follows.
struct LibraryNeighbourFactories {
    std::function<std::shared_ptr<PlayQueueing>(LibraryEvents&, SongRefEvents&)> queue;
    std::function<std::shared_ptr<SystemLibraryUpdating>(Library&)> systemLibraryUpdater;
    std::function<std::shared_ptr<LibraryUpdateHelping>(Library&, SystemLibraryUpdating&)> updateHelper;
    std::function<std::shared_ptr<LibraryListManaging>(Library&, SystemLibraryUpdating&)> listManager;
    std::function<std::shared_ptr<LibraryValidating>()> validation;
    std::function<std::shared_ptr<LibraryBackingUp>()> backups;
    std::function<std::shared_ptr<ArtworkCaching>()> artwork;
    std::function<std::shared_ptr<FlagCloudSyncing>()> flagCloudSync;
    std::function<std::shared_ptr<LibraryTagReading>()> tagReader;
    std::function<std::shared_ptr<DeleteConfirming>()> deleteConfirmation;
    std::function<std::shared_ptr<AlertPresenting>()> alerts;
    std::function<std::shared_ptr<LibrarySubscriptions>()> subscriptions;
    std::function<std::shared_ptr<LibraryFileRemoving>()> fileRemover;
};

// The services themselves, as one library holds them.
struct LibraryNeighbours {
    std::shared_ptr<PlayQueueing> queue;
    std::shared_ptr<SystemLibraryUpdating> systemLibraryUpdater;
    std::shared_ptr<LibraryUpdateHelping> updateHelper;
    std::shared_ptr<LibraryListManaging> listManager;
    std::shared_ptr<LibraryValidating> validation;
    std::shared_ptr<LibraryBackingUp> backups;
    std::shared_ptr<ArtworkCaching> artwork;
    std::shared_ptr<FlagCloudSyncing> flagCloudSync;
    std::shared_ptr<LibraryTagReading> tagReader;
    std::shared_ptr<DeleteConfirming> deleteConfirmation = std::make_shared<UnansweredDeleteConfirmation>();
    std::shared_ptr<AlertPresenting> alerts; // none: what went wrong after a deletion is not shown
    std::shared_ptr<LibrarySubscriptions> subscriptions = std::make_shared<NoSubscriptions>();
    std::shared_ptr<LibraryFileRemoving> fileRemover = std::make_shared<TrashFileRemover>();
};

} // namespace Tolva
