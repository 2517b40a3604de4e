#pragma once

#include "TolvaCore/Library/Changes/LibraryDeferredWork.h"
#include "TolvaCore/Library/Changes/LibraryEventPoster.h"
#include "TolvaCore/Library/Context/LaunchWorkHold.h"
#include "TolvaCore/Library/Context/LibraryError.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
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
    // Runs once on the database queue before the database is first opened (the launch folds files of
    // older versions into it there, off the main thread); it reports its own failures.
    std::function<void()> beforeOpening;
};

class KeptTally;
class LibraryAccess;
class LibraryHolder;
class SongRefManager;
class LibraryListManaging;
class PlayQueueing;
class LibraryUpdateObserving;

// The flags that gate updates, shared by the update, mutation and mirror services.
struct LibraryFlags {
    std::atomic<bool> isUpdating{false};
    std::atomic<bool> needsLibraryUpdate{false};
    // A like or play stored while an update was asked for or running: its end runs the lists for it.
    std::atomic<bool> userDataWhileUpdating{false};
    std::atomic<std::uint64_t> changeFingerprint{0};
    std::atomic<std::uint64_t> lastUpdateFingerprint{0};
    std::atomic<std::int64_t> lastConvergenceFingerprint{0};
    std::atomic<bool> hasRunDedupSinceLaunch{false};
    std::atomic<bool> isRemovingPendingSongs{false};
    std::atomic<bool> isConverging{false};
    std::atomic<bool> didFinishCommonInit{false};
};

// What every service of one library shares: the database and the queue its writes run on, the entity
// cache, the neighbours' services, the flags and the save request.
//
// Where database work runs: every write of the library and its stores runs on the database queue, in
// the order submitted, and completes with its error; reads run on the calling thread through the
// connection pool (one writer, several readers), so a screen never queues behind writes. The main
// thread never waits on the database: until the launch has opened it there, reads from the main thread
// answer as without a database, and the opening announces a full refresh.
//
// Waits between queues go one way: the update operations, the search preparation, the list manager,
// the importer and the folder helper may wait (sync, drain) for the database queue; work on the
// database queue waits for none of them (asserted where they are drained), so no two wait on each other.
//
// Thread safety: the database handle is swapped under a mutex and handed out as a shared pointer, so a
// reader keeps the database it started with even when a restore closes it meanwhile; flags are atomic;
// the neighbours are set on the main thread during construction and read under a mutex afterwards.
class LibraryContext {
public:
    explicit LibraryContext(LibraryConfiguration configuration);

    // The library's tally, made with it and told of each change where it is stored.
    const std::shared_ptr<KeptTally>& keptTally() const { return keptTally_; }
    // The library's song references, made empty with it; they resolve through this library once it is
    // attached. Any thread.
    const std::shared_ptr<SongRefManager>& songRefs() const { return songRefs_; }
    // This library's answers to the playlists it makes; they hold it weakly. Any thread.
    const std::shared_ptr<LibraryAccess>& access() const { return access_; }
    // Where every service hands what it stored, for the library's events; any thread.
    const LibraryEventPoster& events() const { return events_; }
    // The library's own deferred work; any thread asks for it.
    LibraryDeferredWork& deferred() { return deferred_; }
    const LibraryDeferredWork& deferred() const { return deferred_; }
    ~LibraryContext();
    LibraryContext(const LibraryContext&) = delete;
    LibraryContext& operator=(const LibraryContext&) = delete;

    // The library these services belong to; queued work runs only while it lives and holds it meanwhile.
    void attach(std::weak_ptr<Library> library);
    std::weak_ptr<Library> weakLibrary() const { return weakLibrary_; }

    // The open database, or none: none while a restore restart is awaited. When it is not open yet, a
    // worker thread opens it on the database queue and waits; the main thread never waits and gets none.
    std::shared_ptr<LibraryDatabase> database() const;
    // The database as it is, without trying to open it.
    std::shared_ptr<LibraryDatabase> openedDatabase() const;
    // Every database write of the library and its stores runs here.
    VeskKitCore::SerialQueue& databaseQueue() const { return *databaseQueue_; }
    // One object per song, album and artist, and the version every read cache is stamped with.
    LibraryEntityCache& entityCache() const { return *entityCache_; }

    bool isAwaitingRestoreRestart() const { return awaitingRestoreRestart_.load(); }
    bool isInTestingMode() const { return configuration_.testingMode; }
    const LibraryConfiguration& configuration() const { return configuration_; }
    // Called by the backup restore before the file is replaced (database queue): checkpoints and closes
    // the database and keeps the library without one until the process ends. Throws LibraryError when
    // the checkpoint fails, leaving the library with its database as it was.
    void closeDatabaseForRestore();
    // Opens the configured database once (database queue); true when it is open afterwards. A failure
    // leaves it unset so the next use tries again.
    bool openDatabase();
    // Opening examines the file at a cost independent of its size: a file found damaged is set aside
    // before opening and the events' `fileUnreadable` told once; a file that cannot be read now is
    // left as it is and the library stays without a database.
    // Every page of a file that was opened after the cheap examination alone is read once, on a
    // read-only connection of its own on the file check queue (database queue). When SQLite finds the
    // file damaged, its connections close leaving it and its log as they are, it is set aside as at
    // opening, the library is left without a database and `afterSettingAside` runs on the database
    // queue (the next use opens a new file in its place). Otherwise, and at once when there is no file
    // to check, the deferred work starts (doDeferredWork): it writes much, and waits for the check so
    // that a damaged file is kept as it was found.
    void checkFileInBackground(std::function<void()> afterSettingAside);
    // Does the work the opening left for later (see LibraryDatabase::doNextDeferredWork), a step per
    // turn of the database queue, so the library's writes queued meanwhile go between two steps
    // (database queue). A step that finds the file locked is tried again a few times, each wait twice the
    // last; any other failure is logged and left to the next launch. The steps hold the context, never
    // the library: a library closed meanwhile ends at once (see beginEnding), its memory with it, and
    // the next open goes on from the last step done.
    void doDeferredWork();
    // Stops the work that may stop early (a deferred step, the file check) as the library ends, so
    // that its end waits for neither; first in the library's destruction.
    void beginEnding() { ending_.store(true); }
    static constexpr int maxDeferredWorkRetries = 6;
    static constexpr double deferredWorkRetryDelaySeconds = 1.0;
    // Blocks until a check of the file asked for before has run, with what it set off on the database
    // queue (never from the database queue).
    void waitForFileCheck();
    // Installs a database opened elsewhere (the testing library seeds its own).
    void installDatabase(std::shared_ptr<LibraryDatabase> database);

    // Runs the work later on the database queue while the library lives, holding it for the duration.
    // The work never drops the library's last reference on that queue.
    void enqueueOnDatabaseQueue(std::function<void()> work) const;
    // Wraps work so that it runs only while the library lives, holding it meanwhile. The library owns
    // its services, so work that captures a service runs only while that service exists.
    template <class Work>
    auto whileAlive(Work work) const;

    LibraryNeighbours neighbours() const;
    void setNeighbours(LibraryNeighbours neighbours);
    // Held by the caller for as long as it uses them: `setQueue` may replace the queue meanwhile.
    std::shared_ptr<LibraryListManaging> listManager() const;
    std::shared_ptr<PlayQueueing> queue() const;
    std::shared_ptr<LibraryUpdateObserving> updateObserver() const;
    void setUpdateObserver(const std::weak_ptr<LibraryUpdateObserving>& observer);

    // Asks for a save a little later (never in testing mode); the request is a notification.
    void setNeedsSave();
    // Whether a save was asked for; clears the request.
    bool takeNeedsSave() { return needsSave_.exchange(false); }
    bool needsSave() const { return needsSave_.load(); }

    // The kit logger of the library; its debug lines are written only at level "all" with a sink.
    const VeskKitCore::Logging& logging() const { return logging_; }
    VeskKitCore::Logging& logging() { return logging_; }
    // A diagnostic line of the library (written only in diagnostic configurations).
    void debugLog(const QString& line) const;
    // A failure the library handled (tolva.library warning; stderr and the journal by default).
    void warningLog(const QString& line) const;

    // The launch's passes over every song, put off while a launch import runs. Main thread.
    LaunchWorkHold& launchWork() { return launchWork_; }

    bool isUpdating() const { return flags.isUpdating.load(); }
    // Reads that failed since the library was made; a caller that must tell "not found" from "could not
    // read" compares it before and after its reads.
    std::uint64_t readFailureCount() const { return readFailures_.load(); }
    std::uint64_t changeFingerprint() const { return flags.changeFingerprint.load(); }
    void bumpChangeFingerprint() { ++flags.changeFingerprint; }
    bool userPlaylistsLoaded() const;
    void setUserPlaylistsLoaded(bool loaded);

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

    LibraryFlags flags;

private:
    // Whether the file may be opened (database queue): missing or sound, or damaged and set aside.
    bool admitsFile(const QString& path);
    // Sets the damaged file aside, announcing it once; false when it could not be moved.
    bool keepDamagedFile(const QString& path);
    // Database queue: the open database of `path`, found damaged after it was opened, is closed and set aside.
    bool setAsideOpenDatabase(const QString& path);
    // Queues the next deferred step without holding the library (any thread).
    void queueDeferredStep();
    // Tells the backups, on the database queue, that changes were stored.
    void noteChangesStored();

    LibraryConfiguration configuration_;
    // Database queue only.
    bool ranBeforeOpening_ = false;
    // Deferred steps in a row that found the file locked.
    int deferredWorkRetries_ = 0;
    // The file opened after the cheap examination alone, until its thorough check is asked for.
    QString fileToCheck_;
    // Set when a damaged file could not be set aside: the library opens nothing until it ends.
    bool refusesFile_ = false;
    std::weak_ptr<Library> weakLibrary_;
    std::unique_ptr<VeskKitCore::SerialQueue> databaseQueue_;
    std::unique_ptr<LibraryEntityCache> entityCache_;
    const std::shared_ptr<KeptTally> keptTally_;
    // Filled by attach; what the song references resolve through.
    const std::shared_ptr<LibraryHolder> referencedLibrary_;
    const std::shared_ptr<LibraryAccess> access_; // over referencedLibrary_
    const std::shared_ptr<SongRefManager> songRefs_;
    const LibraryEventPoster events_;
    LibraryDeferredWork deferred_;
    mutable std::mutex databaseMutex_;
    std::shared_ptr<LibraryDatabase> database_;
    std::atomic<bool> awaitingRestoreRestart_{false};
    std::atomic<bool> damagedFileReported_{false};
    mutable std::atomic<std::uint64_t> readFailures_{0};
    mutable std::mutex neighboursMutex_;
    LibraryNeighbours neighbours_;
    mutable std::mutex userPlaylistsLoadedMutex_;
    bool userPlaylistsLoaded_ = false;
    mutable std::mutex observerMutex_;
    std::weak_ptr<LibraryUpdateObserving> updateObserver_;
    std::atomic<bool> needsSave_{false};
    // Set while a note of stored changes waits on the database queue, so that many make one.
    std::atomic<bool> changesNoted_{false};
    VeskKitCore::Logging logging_;
    LaunchWorkHold launchWork_;
    // Set as the library ends, so a running file check or deferred step stops.
    std::atomic<bool> ending_{false};
    // Last, so that it goes first: its destruction waits for a running check, which uses the rest.
    std::unique_ptr<VeskKitCore::SerialQueue> fileCheckQueue_;
};

template <class Work>
auto LibraryContext::whileAlive(Work work) const
{
    return [weak = weakLibrary_, work = std::move(work)](auto&&... arguments) mutable {
        auto library = weak.lock();
        if (!library)
            return;
        work(std::forward<decltype(arguments)>(arguments)...);
        library.reset();
    };
}

template <class F>
auto LibraryContext::checkedRead(const char* operation, F&& read) const -> decltype(read(std::declval<LibraryDatabase&>()))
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
R LibraryContext::answering(const QString& failureLine, R empty, F&& read) const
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
        warningLog(failureLine + QString::fromUtf8(error.what()));
        return empty;
    }
}

} // namespace Tolva
