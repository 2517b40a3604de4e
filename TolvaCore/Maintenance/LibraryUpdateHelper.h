#pragma once

#include "TolvaCore/Library/Neighbours/LibraryBackingUp.h"
#include "TolvaCore/Library/Neighbours/LibraryUpdateHelping.h"
#include "TolvaCore/Maintenance/ImportProgressAggregator.h"
#include "TolvaCore/Maintenance/PathDigestSet.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace Tolva {

class FileSystemMonitor;
class Library;
class SystemLibraryUpdating;

// Keeps the library in step with the music folder: update passes (a delta since the last scan or a
// full rescan, streamed into the library in batches of 500), and selective updates that answer the
// folder monitor's reports behind the empty-scan and mass-deletion safeguards.
//
// State: the fields under `mutex_` are read and written from the main thread and the operation queue;
// the folder work runs on `operationQueue_` (two at a time); the library is held weakly and every step
// that finds it gone does nothing. Tags are read by the extractor's own pool behind its metadata cache;
// its batches are written from the pool's threads, one batch at a time.
class LibraryUpdateHelper final : public LibraryUpdateHelping, public std::enable_shared_from_this<LibraryUpdateHelper> {
public:
    struct Services {
        // Reads the files, many at once, behind its metadata cache. None: one of its own, with the
        // cache file in the user's caches folder.
        std::shared_ptr<ConcurrentSongDataExtractor> extractor;
        std::shared_ptr<LibraryBackingUp> backups;
        // Asks the library for an update pass. None: the library's own request (which skips a pass
        // when nothing changed since the last one).
        std::function<void()> requestUpdatePass;
        // None: the library folder (KernelStorage).
        std::function<std::optional<QString>()> musicFolder;
        double debounceInterval = 2.0;
        bool enableFileSystemMonitoring = true;
    };

    static constexpr int batchSize = 500;

    static std::shared_ptr<LibraryUpdateHelper> make(Library& library, SystemLibraryUpdating& systemLibrary, Services services);
    bool runsOnOwnQueue() const { return operationQueue_.isCurrent(); }

    // LibraryUpdateHelping
    void setFinalContainerReady(std::function<void(const LibraryUpdateContainer&)> handler) override;
    void startMonitoringIfEnabled() override;
    void stopMonitoringIfActive() override;
    void updateLibrary() override;
    UserRequests userRequests() const override;
    void setUserRequests(const UserRequests& requests) override;
    void reportPhaseProgress(LibraryUpdatePhase phase, double fraction) override;
    void resetAfterUpdate() override;

    // One comparison of folder and library: the files listed (and their paths as digests), how many
    // file-based songs the library holds, and what was added, modified and deleted.
    struct Changes {
        std::vector<QString> scannedFiles;
        PathDigestSet scanPaths;
        std::size_t databaseCount = 0;
        std::vector<QString> added;
        std::vector<QString> modified;
        QSet<QString> deleted;
    };
    enum class SelectiveOutcome { unchanged, refusedEmptyScan, refusedMassDeletion, refusedUnlistable, applied, libraryGone };

    // Main thread: the monitor's handler.
    void handleFileSystemChange();
    // On the operation queue (tests call it directly).
    SelectiveOutcome runSelectiveUpdate();
    static bool isMassDeletion(qsizetype deleted, qsizetype total);

    // The paths of the library's file-based songs, read straight from the database, as digests of a
    // few bytes each, for a pass that only asks whether a file is known. Throws when they cannot be
    // read: a failed read is never an empty library.
    static PathDigestSet fileBasedSongPathDigests(Library& library);

    bool isMonitoringActive() const;
    std::shared_ptr<FileSystemMonitor> fileSystemMonitor() const;
    bool takePendingFolderChanges();
    // Main thread: the program became active again. Asks for an update pass when the monitor noted a
    // change since the last activation, or whenever nothing watches the folder (monitoring off, no
    // folder, or a folder the monitor cannot open), since then only a pass can tell what changed.
    void handleAppDidBecomeActive();
    // That decision alone; reads and clears the monitor's flag.
    bool takeActivationPassDue();
    // The files the last extraction could not read (the walk went on without them).
    std::vector<ExtractionFailure> lastExtractionFailures() const;
    QDateTime lastFileScan() const;
    QDateTime lastFileRescan() const;
    ImportProgressAggregator& progressAggregator() { return aggregator_; }
    // Waits for the queued folder work (tests, benchmarks).
    void waitForOperations();

private:
    struct PrivateTag {};

public:
    LibraryUpdateHelper(PrivateTag, Library& library, SystemLibraryUpdating& systemLibrary, Services services);

private:
    struct FileSide;
    std::optional<QString> musicFolder() const;
    void setSystemContainer(LibraryUpdateContainer container);
    void setFilesContainer(LibraryUpdateContainer container);
    void mergeContainersIfReady();
    void scheduleFolderSide(bool fullRescan);
    // On the operation queue: scans, streams the files and hands over the folder side.
    void runFolderSide(Library& library, bool fullRescan, const QDateTime& scheduled);
    // Extracts and writes the files in batches; answers how many were handed over.
    int streamFiles(Library& library, const std::vector<QString>& files);
    // Extracts the files all at once into new library songs.
    SongList extractSongs(const std::vector<QString>& files);
    void noteFailures(std::vector<ExtractionFailure> failures);
    // Whether the metadata cache holds the file as it is now (a file changed since the scan time is
    // read again only when it does not).
    bool cacheIsCurrent(const QString& path);
    static void forEachFileBasedSongPath(Library& library, const std::function<void(const QString&)>& visit);
    void loadPersistedTimestampsIfNeeded(Library& library);
    void persistTimestamp(Library& library, const QDateTime& time, const QString& key);
    Changes computeChanges(Library& library, const QString& folder, const QDateTime& since);
    void applySelectiveChanges(Library& library, const Changes& changes);

    std::weak_ptr<Library> library_;
    SystemLibraryUpdating& systemLibrary_;
    Services services_;
    ImportProgressAggregator aggregator_;

    mutable std::mutex mutex_;
    std::function<void(const LibraryUpdateContainer&)> finalContainerReady_;
    UserRequests requests_;
    std::optional<LibraryUpdateContainer> systemContainer_;
    std::optional<LibraryUpdateContainer> filesContainer_;
    bool didReceiveSystemContainer_ = false;
    bool didReceiveFilesContainer_ = false;
    bool didMerge_ = false;
    bool timestampsLoaded_ = false;
    QDateTime lastFileScan_;
    QDateTime lastFileRescan_;
    std::shared_ptr<FileSystemMonitor> monitor_;
    bool isMonitoringActive_ = false;
    std::vector<ExtractionFailure> lastFailures_;
    // Main thread: a folder report waits for the launch import's end.
    bool changeAwaitsLaunchImport_ = false;

    VeskKitCore::ConcurrentQueue operationQueue_;
};

} // namespace Tolva
