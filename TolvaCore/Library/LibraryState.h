#pragma once

#include "TolvaCore/Library/LibraryError.h"
#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryEntityCache.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Logging/Logging.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Tolva {

class Library;

// How a library object is made: where its database lives and whether it is a testing library (no update
// or save requests).
struct LibraryConfiguration {
    // None: "Tolva Library.sqlite" in the application-support folder.
    std::optional<LibraryDatabase::Location> location;
    bool testingMode = false;
    bool requestingUpdate = false;
};

// The state that every area of the library shares: the database and the queue its work runs on, the
// entity cache, the neighbours' services and the flags that gate updates. The library's area classes
// derive from it virtually, so one library has exactly one.
//
// Thread safety: the database handle is swapped under a mutex and handed out as a shared pointer, so a
// reader keeps the database it started with even when a restore closes it meanwhile; flags are atomic;
// the neighbours are set on the main thread during construction and read under a mutex afterwards.
class LibraryState {
public:
    virtual ~LibraryState();
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    // The open database, or none: none while a restore restart is awaited; otherwise, when it is not
    // open yet, it is opened synchronously on the database queue (inline when called from that queue).
    std::shared_ptr<LibraryDatabase> database() const;
    // The database as it is, without trying to open it.
    std::shared_ptr<LibraryDatabase> openedDatabase() const;
    // Every database read and write of the library and its stores runs here.
    VeskKitCore::SerialQueue& databaseQueue() const { return *databaseQueue_; }
    // One object per song, album and artist, and the version every read cache is stamped with.
    LibraryEntityCache& entityCache() const { return *entityCache_; }

    bool isAwaitingRestoreRestart() const { return awaitingRestoreRestart_.load(); }
    bool isInTestingMode() const { return configuration_.testingMode; }
    // Called by the backup restore before the file is replaced: checkpoints and closes the database and
    // keeps the library without one until the process ends.
    void closeDatabaseForRestore();

    // Runs the work later on the database queue while the library lives. The work never holds the
    // library's last reference on that queue, so the queue is never torn down from its own thread.
    void enqueueOnDatabaseQueue(std::function<void(Library&)> work) const;

    LibraryNeighbours neighbours() const;
    // The kit logger of the library; its debug lines are written only at level "all" with a sink.
    const VeskKitCore::Logging& logging() const { return logging_; }
    VeskKitCore::Logging& logging() { return logging_; }

    // Update gating state shared by the update, mutation and mirror areas.
    bool isUpdating() const { return isUpdating_.load(); }
    // Reads that failed since the library was made; a caller that must tell "not found" from "could not
    // read" compares it before and after its reads.
    std::uint64_t readFailureCount() const { return readFailures_.load(); }
    std::uint64_t changeFingerprint() const { return changeFingerprint_.load(); }
    void bumpChangeFingerprint() { ++changeFingerprint_; }
    bool userPlaylistsLoaded() const;

protected:
    LibraryState();
    explicit LibraryState(LibraryConfiguration configuration);

    // Opens the configured database once; a failure leaves it unset so the next use tries again. Runs on
    // the database queue.
    void openDatabase();
    // Installs a database opened elsewhere (the testing library seeds its own).
    void installDatabase(std::shared_ptr<LibraryDatabase> database);

    // The open database for a checked read; throws LibraryError(databaseUnavailable).
    std::shared_ptr<LibraryDatabase> requireDatabase(const char* operation) const;
    // A checked read: a failure is LibraryError(readFailed), never an empty answer, so that nothing
    // mistakes it for an empty library.
    template <class F>
    auto checkedRead(const char* operation, F&& read) const -> decltype(read(std::declval<LibraryDatabase&>()));
    // The screen-facing frame: the empty answer while a restore restart is awaited or without a
    // database; a failed read becomes the debug line `failureLine` + error and the empty answer.
    template <class R, class F>
    R answering(const QString& failureLine, R empty, F&& read) const;

    // A diagnostic line of the library (written only in diagnostic configurations).
    void debugLog(const QString& line) const;

    Library& library() const { return *library_; }
    std::weak_ptr<Library> weakLibrary() const { return weakLibrary_; }
    const LibraryConfiguration& configuration() const { return configuration_; }

    void setNeighbours(LibraryNeighbours neighbours);
    void setUserPlaylistsLoaded(bool loaded);

    std::atomic<bool> isUpdating_{false};
    std::atomic<bool> needsLibraryUpdate_{false};
    std::atomic<std::uint64_t> changeFingerprint_{0};
    std::atomic<std::uint64_t> lastUpdateFingerprint_{0};
    std::atomic<std::int64_t> lastConvergenceFingerprint_{0};
    std::atomic<bool> hasRunDedupSinceLaunch_{false};
    std::atomic<bool> isRemovingPendingSongs_{false};
    std::atomic<bool> isConverging_{false};
    std::atomic<bool> didFinishCommonInit_{false};

private:
    friend class Library;
    void attach(Library* library, std::weak_ptr<Library> weak);

    LibraryConfiguration configuration_;
    Library* library_ = nullptr;
    std::weak_ptr<Library> weakLibrary_;
    std::unique_ptr<VeskKitCore::SerialQueue> databaseQueue_;
    std::unique_ptr<LibraryEntityCache> entityCache_;
    mutable std::mutex databaseMutex_;
    std::shared_ptr<LibraryDatabase> database_;
    std::atomic<bool> awaitingRestoreRestart_{false};
    mutable std::atomic<std::uint64_t> readFailures_{0};
    mutable std::mutex neighboursMutex_;
    LibraryNeighbours neighbours_;
    mutable std::mutex userPlaylistsLoadedMutex_;
    bool userPlaylistsLoaded_ = false;
    VeskKitCore::Logging logging_;
};

template <class F>
auto LibraryState::checkedRead(const char* operation, F&& read) const -> decltype(read(std::declval<LibraryDatabase&>()))
{
    const auto database = requireDatabase(operation);
    try {
        return read(*database);
    } catch (const LibraryError&) {
        ++readFailures_;
        throw;
    } catch (const std::exception& error) {
        ++readFailures_;
        throw LibraryError::readFailed(QString::fromUtf8(operation), error);
    }
}

template <class R, class F>
R LibraryState::answering(const QString& failureLine, R empty, F&& read) const
{
    if (isAwaitingRestoreRestart())
        return empty;
    const auto database = this->database();
    if (!database)
        return empty;
    try {
        return read(*database);
    } catch (const std::exception& error) {
        ++readFailures_;
        debugLog(failureLine + QString::fromUtf8(error.what()));
        return empty;
    }
}

} // namespace Tolva
