/*
 * Carries out an update pass: it hands in an empty system side at once, scans the music folder on
 * its own queue, and passes one merged container to the final handler when both sides have
 * arrived. A delta pass streams files the library doesn't know and known ones changed since the
 * last scan, while a full pass streams all that the walk finds. Containers, flags, requests and
 * scan times are shared between threads under `mutex_`, which is released before the merge is
 * tried and before the handler runs. `resetAfterUpdate` must run between passes, because the flag
 * that limits a pass to one merge is cleared there.
 */
#include "TolvaCore/Maintenance/LibraryUpdateHelper.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Library/LibraryRoles.h"
#include "TolvaCore/Maintenance/FileSystemMonitor.h"
#include "TolvaCore/Maintenance/MaintenanceLog.h"
#include "TolvaCore/Maintenance/MusicFolderScanner.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/FileBasedSongQueries.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QLocale>

#include <future>

namespace Tolva {

namespace {

const Maintenance::LogSource updateLog(QStringLiteral("LibraryUpdateHelper"));
// Names under which the scan times are kept in the database's meta values. With another name the
// stored time would not be found, and the next delta pass would compare against the distant past.
const QString lastFileScanKey = QStringLiteral("last_file_scan");
const QString lastFileRescanKey = QStringLiteral("last_file_rescan");

// The scan time before any is known. It lies so far before 1970 that the time of an ordinary file
// counts as later, which leaves the decision on known files to `cacheIsCurrent`.
QDateTime distantPast()
{
    return QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC);
}

} // namespace

std::shared_ptr<LibraryUpdateHelper> LibraryUpdateHelper::make(Library& library, SystemLibraryUpdating& systemLibrary, Services services)
{
    auto helper = makeQueueOwner<LibraryUpdateHelper>(PrivateTag{}, library, systemLibrary, std::move(services));
    // Set after construction because the callback needs a weak pointer to the finished helper.
    // Progress is reported from the scan queue as well as by callers, so it moves to the main
    // queue, and the observer is looked up there, at the moment of delivery.
    helper->aggregator_.setOnProgress([weak = std::weak_ptr<LibraryUpdateHelper>(helper)](double overall) {
        VeskKitCore::onMainQueue([weak, overall] {
            const auto self = weak.lock();
            const auto library = self ? self->library_.lock() : nullptr;
            if (!library)
                return;
            if (const auto observer = library->updateObserver())
                observer->libraryUpdateProgress(overall, false);
        });
    });
    return helper;
}

LibraryUpdateHelper::LibraryUpdateHelper(PrivateTag, Library& library, SystemLibraryUpdating& systemLibrary, Services services)
    : library_(library.weak_from_this()),
      systemLibrary_(systemLibrary),
      services_(std::move(services)),
      lastFileScan_(distantPast()),
      lastFileRescan_(distantPast()),
      operationQueue_(QStringLiteral("tolva.library.folderScans"), 2)
{
    // Fills in the default when the caller supplied no extractor, so the pointer is set from here
    // on.
    if (!services_.extractor)
        services_.extractor = std::make_shared<ConcurrentSongDataExtractor>();
}

// A folder function given in the services decides alone: if it returns nothing, the storage's
// folder is not tried. Without a folder, a pass streams no files and leaves the scan times as they
// were.
std::optional<QString> LibraryUpdateHelper::musicFolder() const
{
    if (services_.musicFolder)
        return services_.musicFolder();
    const auto url = KernelStorage::musicFolderURL();
    return url ? std::optional<QString>(url->toLocalFile()) : std::nullopt;
}

// MARK: The library's calls

void LibraryUpdateHelper::setFinalContainerReady(std::function<void(const LibraryUpdateContainer&)> handler)
{
    std::lock_guard lock(mutex_);
    finalContainerReady_ = std::move(handler);
}

LibraryUpdateHelping::UserRequests LibraryUpdateHelper::userRequests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void LibraryUpdateHelper::setUserRequests(const UserRequests& requests)
{
    std::lock_guard lock(mutex_);
    requests_ = requests;
}

void LibraryUpdateHelper::reportPhaseProgress(LibraryUpdatePhase phase, double fraction)
{
    aggregator_.update(phase, fraction);
}

// Prepares for the next pass. If `didMerge_` stayed set, that pass would never reach the handler;
// if the requests stayed, one full rescan would be followed by another. The scan times are kept,
// since the next delta pass measures from them.
void LibraryUpdateHelper::resetAfterUpdate()
{
    {
        std::lock_guard lock(mutex_);
        systemContainer_.reset();
        filesContainer_.reset();
        didReceiveSystemContainer_ = didReceiveFilesContainer_ = didMerge_ = false;
        requests_ = {};
    }
    aggregator_.reset();
}

QDateTime LibraryUpdateHelper::lastFileScan() const
{
    std::lock_guard lock(mutex_);
    return lastFileScan_;
}

QDateTime LibraryUpdateHelper::lastFileRescan() const
{
    std::lock_guard lock(mutex_);
    return lastFileRescan_;
}

void LibraryUpdateHelper::waitForOperations()
{
    // An empty barrier waits for the scans queued before it. The container such a scan posted to
    // the main queue may still be undelivered when this returns.
    operationQueue_.syncBarrier([] {});
}

// MARK: Update pass

void LibraryUpdateHelper::updateLibrary()
{
    const auto library = library_.lock();
    if (!library)
        return;
    // The system side. Its songs are deleted only when the user disconnected it; a system library that
    // is unavailable (always, on this platform) or not authorised deletes nothing.
    if (VeskKitCore::Defaults::boolFor(SharedContainerDefaults::disconnectedFromSystemLibrary()))
        library->mutations().deleteSystemLibrarySongs();
    // No system songs are gathered, so the phase is skipped and an empty container stands for that
    // side. Without it, the merge would wait for a system side that never comes.
    aggregator_.skip(LibraryUpdatePhase::systemLibraryGather);
    setSystemContainer(LibraryUpdateContainer{});

    const UserRequests requests = userRequests();
    // Any one of the three requests makes the pass full. The log line names two of them, so
    // "userFile=false userFull=false" there means the folder was changed on purpose.
    const bool full = requests.fileRescan || requests.fullRescan || requests.intentionalFolderChange;
    if (full)
        updateLog.debug(QStringLiteral("[FULL RESCAN] userFile=%1 userFull=%2 — will extract ALL files")
                  .arg(requests.fileRescan ? QStringLiteral("true") : QStringLiteral("false"),
                       requests.fullRescan ? QStringLiteral("true") : QStringLiteral("false")));
    scheduleFolderSide(full);
}

// The container is stored in any case but counts as received only while the library is updating,
// so one that arrives outside a pass starts no merge. The lock's scope ends before
// `mergeContainersIfReady`, which takes `mutex_` itself.
void LibraryUpdateHelper::setSystemContainer(LibraryUpdateContainer container)
{
    const auto library = library_.lock();
    bool counted = false;
    {
        std::lock_guard lock(mutex_);
        systemContainer_ = std::move(container);
        if (library && library->isUpdating()) {
            didReceiveSystemContainer_ = true;
            counted = true;
        }
    }
    if (!counted)
        return;
    mergeContainersIfReady();
    aggregator_.update(LibraryUpdatePhase::systemLibraryGather, 1.0);
}

// The folder side's counterpart, called on the main queue at the end of a scan. Whichever side
// arrives second completes the pair and sets off the merge.
void LibraryUpdateHelper::setFilesContainer(LibraryUpdateContainer container)
{
    const auto library = library_.lock();
    bool counted = false;
    {
        std::lock_guard lock(mutex_);
        filesContainer_ = std::move(container);
        if (library && library->isUpdating()) {
            didReceiveFilesContainer_ = true;
            counted = true;
        }
    }
    if (counted)
        mergeContainersIfReady();
}

// Both setters call this, in either order. The first call that finds both sides present sets
// `didMerge_` under the lock, so the handler gets one container per pass.
void LibraryUpdateHelper::mergeContainersIfReady()
{
    const auto library = library_.lock();
    if (!library || !library->isUpdating())
        return;
    LibraryUpdateContainer merged;
    std::function<void(const LibraryUpdateContainer&)> handler;
    {
        std::lock_guard lock(mutex_);
        if (!didReceiveSystemContainer_ || !didReceiveFilesContainer_ || didMerge_)
            return;
        didMerge_ = true;
        // Stays empty unless a side brings a count. An empty system side with 12 streamed files
        // gives 12; after a full rescan neither side has a count, and the result has none, which
        // differs from a count of 0.
        std::optional<int> count;
        for (const auto* side : {&systemContainer_, &filesContainer_}) {
            if (!*side)
                continue;
            const LibraryUpdateContainer& each = **side;
            merged.importedSongs.insert(merged.importedSongs.end(), each.importedSongs.begin(), each.importedSongs.end());
            merged.otherExistingURLs.insert(merged.otherExistingURLs.end(), each.otherExistingURLs.begin(), each.otherExistingURLs.end());
            if (each.streamedFileDeltaCount)
                count = count.value_or(0) + *each.streamedFileDeltaCount;
        }
        merged.streamedFileDeltaCount = count;
        merged.isFileBased = false;
        handler = finalContainerReady_;
    }
    // Called without the lock, so the handler may call back into this helper, for instance to
    // reset it.
    if (handler)
        handler(merged);
}

void LibraryUpdateHelper::scheduleFolderSide(bool fullRescan)
{
    const auto library = library_.lock();
    if (!library)
        return;
    if (!fullRescan)
        library->bumpChangeFingerprint();
    // Taken before the scan is queued and stored later as the scan time. If a pass is scheduled at
    // 10:00 and a file changes at 10:01 while the walk is running, the next pass still sees 10:01
    // as later than 10:00. The time at the end of the walk would hide that change.
    const QDateTime scheduled = VeskKitCore::Clock::current().now();
    operationQueue_.async([weak = weak_from_this(), fullRescan, scheduled] {
        // The queued work holds neither object while it waits. Once it starts, the locked pointers
        // keep both alive until the scan ends, which the plain reference passed on depends on.
        auto self = weak.lock();
        auto library = self ? self->library_.lock() : nullptr;
        if (library)
            self->runFolderSide(*library, fullRescan, scheduled);
    });
}

void LibraryUpdateHelper::runFolderSide(Library& library, bool fullRescan, const QDateTime& scheduled)
{
    aggregator_.update(LibraryUpdatePhase::scanFiles, 1.0);
    // Has to come before `since` is read: on the first pass after a launch, the value in memory is
    // still the distant past.
    loadPersistedTimestampsIfNeeded(library);
    const QDateTime since = lastFileScan();
    // The count handed over at the end: 0 when there is no folder or the scan fails, the number
    // streamed after a delta pass, and empty after a full one.
    std::optional<int> handed = 0;
    bool completed = false;
    if (const auto folder = musicFolder()) {
        try {
            std::vector<QString> files;
            if (!fullRescan) {
                // The library's paths are read while the folder is walked.
                std::future<PathDigestSet> reading =
                    std::async(std::launch::async, [&library] { return fileBasedSongPathDigests(library); });
                std::vector<qint64> times;
                std::vector<qint64> changes;
                // The clock is read before and after the walk, and both readings are in place
                // before `excludes` is asked about a file in the loop below.
                MusicFolderScanner::ImportInFlight importing(*folder, MusicFolderScanner::fileClockNowMilliseconds());
                files = MusicFolderScanner::enumerateAudioFiles(*folder, &times, &changes);
                importing.setWalkEnd(MusicFolderScanner::fileClockNowMilliseconds());
                // get() rethrows an error from the read, which ends the scan; going on with an
                // empty set would make every file look new. If the walk throws first, the future's
                // destructor waits for the reading thread, so its reference to `library` stays
                // valid.
                const PathDigestSet known = reading.get();
                const qint64 sinceMilliseconds = since.toMSecsSinceEpoch();
                std::vector<QString> fresh;
                std::vector<QString> modified;
                for (std::size_t index = 0; index < files.size(); ++index) {
                    QString& file = files[index];
                    // An excluded file goes into neither list and is not streamed in this pass.
                    if (importing.excludes(file, changes[index]))
                        continue;
                    // A file is new when the library knows neither its walked nor its resolved
                    // path, whatever its time, so an old file just copied in is found. With a last
                    // scan at 10:00, a known file from 09:00 is left out, and one from 10:30 is
                    // taken unless its cache is current. The cache is asked last, for files that
                    // passed the time test.
                    if (!known.contains(file) && !known.contains(MusicFolderScanner::resolved(file)))
                        fresh.push_back(std::move(file));
                    else if (times[index] > sinceMilliseconds && !cacheIsCurrent(file))
                        modified.push_back(std::move(file));
                }
                // New files are streamed ahead of modified ones. The entries moved out of `files`
                // are hollow by now, so the whole list is replaced.
                fresh.insert(fresh.end(), modified.begin(), modified.end());
                files = std::move(fresh);
                updateLog.debug(QStringLiteral("[DELTA] Streaming %1 new/modified files").arg(files.size()));
            } else {
                files = MusicFolderScanner::enumerateAudioFiles(*folder);
                updateLog.debug(QStringLiteral("[FULL STREAMING] Rescanning all files (batchSize=%1)").arg(batchSize));
            }
            const int count = streamFiles(library, files);
            handed = fullRescan ? std::nullopt : std::optional<int>(count);
            // Reached once streaming has returned as well, so an error there also leaves the scan
            // times alone and the next pass looks at the same files again.
            completed = true;
        } catch (const std::exception& error) {
            // A folder that cannot be listed is no empty folder: nothing is handed over as missing.
            updateLog.warn(QStringLiteral("Folder scan failed: ") + QString::fromUtf8(error.what()));
        }
    }
    // The scan time moves only when the pass read the folder to its end.
    if (completed) {
        {
            std::lock_guard lock(mutex_);
            lastFileScan_ = scheduled;
            // A full rescan counts as a scan too and moves both times; a delta pass moves just the
            // first.
            if (fullRescan)
                lastFileRescan_ = scheduled;
        }
        persistTimestamp(library, scheduled, lastFileScanKey);
        if (fullRescan)
            persistTimestamp(library, scheduled, lastFileRescanKey);
    }
    // Posted after a failure or without a folder as well, because the merge waits for this side.
    // It carries no songs, only the count, since the files went through `streamFiles` already.
    LibraryUpdateContainer container;
    container.isFileBased = true;
    container.streamedFileDeltaCount = handed;
    VeskKitCore::onMainQueue([weak = weak_from_this(), container] {
        if (const auto helper = weak.lock())
            helper->setFilesContainer(container);
    });
}

// Visits the local path of each song that has one, while the database read is running. Songs whose
// location cannot be resolved or is not a local file are passed over.
void LibraryUpdateHelper::forEachFileBasedSongPath(Library& library, const std::function<void(const QString&)>& visit)
{
    const auto folderURL = KernelStorage::musicFolderURL();
    const QString folder = folderURL ? folderURL->toLocalFile() : QString();
    library.checkedRead("fileBasedSongPaths", [&](const LibraryDatabase& database) {
        FileBasedSongQueries::forEachLocation(database, [&](const std::optional<QString>& filename, const QString& assetURL) {
            // The common plain relative name is joined directly; anything else goes through the
            // library's own rule.
            if (filename && !folder.isEmpty() && !filename->isEmpty() && !filename->startsWith(QLatin1Char('/'))
                && !filename->contains(QStringLiteral("..")) && !filename->contains(QStringLiteral("://"))
                && !filename->contains(QChar(u'\0')) && !filename->contains(QStringLiteral("//"))
                && !filename->startsWith(QStringLiteral("./")) && !filename->contains(QStringLiteral("/./"))) {
                // With the folder "/Music", the name "Artist/Song.mp3" becomes
                // "/Music/Artist/Song.mp3" without building a URL. A name such as "../Song.mp3" or
                // "/Other/Song.mp3" fails the test above and is resolved below.
                visit(folder + QLatin1Char('/') + *filename);
                return;
            }
            const auto url = SongRecord::resolvedAssetURL(filename, assetURL);
            if (url && url->isLocalFile())
                visit(url->toLocalFile());
        });
    });
}

PathDigestSet LibraryUpdateHelper::fileBasedSongPathDigests(Library& library)
{
    PathDigestSet digests;
    forEachFileBasedSongPath(library, [&](const QString& path) { digests.insert(path); });
    // Sealed once, after the last insert and before anyone looks a path up.
    digests.seal();
    return digests;
}

// Reads the stored times once. A library awaiting its restart, a missing database or a failed read
// leaves `timestampsLoaded_` false, so a later pass tries again. The lock is not held during the
// database read.
void LibraryUpdateHelper::loadPersistedTimestampsIfNeeded(Library& library)
{
    {
        std::lock_guard lock(mutex_);
        if (timestampsLoaded_)
            return;
    }
    if (library.isAwaitingRestoreRestart())
        return;
    const auto database = library.database();
    if (!database)
        return;
    try {
        const auto read = [&](const QString& key) -> std::optional<QDateTime> {
            // A missing value becomes an empty string, which doesn't parse and counts as unknown.
            // Text such as "nan" or "inf" does parse, and the finite test stops it before the cast
            // to an integer, which would be undefined. A stored 1700000000.25 seconds becomes
            // 1700000000250 milliseconds.
            bool ok = false;
            const double seconds = database->maintenance().metaValueForKey(key).value_or(QString()).toDouble(&ok);
            if (!ok || !std::isfinite(seconds))
                return std::nullopt;
            return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), Qt::UTC);
        };
        const auto rescan = read(lastFileRescanKey);
        const auto scan = read(lastFileScanKey);
        // Both values are read before either is assigned, so an error in the second read leaves
        // both times unchanged.
        std::lock_guard lock(mutex_);
        timestampsLoaded_ = true;
        if (rescan)
            lastFileRescan_ = *rescan;
        if (scan)
            lastFileScan_ = *scan;
    } catch (const std::exception& error) {
        qCWarning(Log::maintenance).noquote() << "The last scan times could not be read:" << error.what();
    }
}

void LibraryUpdateHelper::persistTimestamp(Library& library, const QDateTime& time, const QString& key)
{
    if (library.isAwaitingRestoreRestart())
        return;
    // The reverse of the reading above: milliseconds become seconds, in the shortest text that
    // parses back to the same double.
    const QString text = QString::number(static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0, 'g', QLocale::FloatingPointShortest);
    // The write is queued, so text and key are captured by value. If it fails, this process still
    // goes by the time in memory, while the next launch starts from the older stored one and may
    // examine more files.
    library.enqueueWrite(
        "scanTime", [text, key](LibraryDatabase& database) { database.maintenance().setMetaValue(text, key); },
        [key](const std::optional<LibraryError>& failure) {
            if (failure)
                qCWarning(Log::maintenance).noquote() << "The scan time" << key << "could not be stored:" << failure->what();
        });
}

} // namespace Tolva
