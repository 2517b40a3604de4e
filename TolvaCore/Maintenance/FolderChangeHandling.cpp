// The monitoring half of LibraryUpdateHelper: the folder monitor and the selective update that answers
// each of its reports.
#include "TolvaCore/Maintenance/LibraryUpdateHelper.h"

#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Maintenance/FileSystemMonitor.h"
#include "TolvaCore/Foundation/LibraryFolderPresence.h"
#include "TolvaCore/Maintenance/MaintenanceLog.h"
#include "TolvaCore/Maintenance/MusicFolderScanner.h"

#include "TolvaCore/Foundation/ExternalFolderProviding.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QElapsedTimer>

#include <future>
#include <numeric>

#include <map>
#include <tuple>

namespace Tolva {

namespace {

const Maintenance::LogSource folderChangeLog(QStringLiteral("LibraryUpdateHelper"));

QString externalFolderText()
{
    const auto url = ExternalFolderProviding::chosenFolder();
    return url ? url->toLocalFile() : QStringLiteral("none");
}

QStringList firstSorted(const QSet<QString>& paths, int count)
{
    QStringList sorted(paths.begin(), paths.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.mid(0, count);
}

// What a moved file keeps: its size and its tags. Only keys that are unique on both sides pair up.
using IdentityKey = std::tuple<qint64, QString, QString, QString, int>;

IdentityKey identityOf(const Song& song)
{
    return {song.fileSize().value_or(-1), song.title().value_or(QString()), song.artistName().value_or(QString()),
            song.albumTitle().value_or(QString()), song.albumTrackNumber()};
}

// The positions of the listed paths in listed order, each path once (its first listing).
std::vector<std::size_t> firstListings(const std::vector<QString>& listed)
{
    std::vector<std::size_t> order(listed.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return listed[a] < listed[b]; });
    std::vector<bool> repeated(listed.size(), false);
    for (std::size_t at = 1; at < order.size(); ++at)
        if (listed[order[at]] == listed[order[at - 1]])
            repeated[order[at]] = true;
    std::vector<std::size_t> first;
    first.reserve(listed.size());
    for (std::size_t index = 0; index < listed.size(); ++index)
        if (!repeated[index])
            first.push_back(index);
    return first;
}

} // namespace

void LibraryUpdateHelper::startMonitoringIfEnabled()
{
    std::shared_ptr<FileSystemMonitor> monitor;
    {
        std::lock_guard lock(mutex_);
        if (!services_.enableFileSystemMonitoring || isMonitoringActive_)
            return;
    }
    const auto folder = musicFolder();
    if (!folder)
        return;
    monitor = FileSystemMonitor::make(*folder, services_.debounceInterval);
    {
        std::lock_guard lock(mutex_);
        monitor_ = monitor;
        isMonitoringActive_ = true;
    }
    monitor->startMonitoring([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->handleFileSystemChange();
    });
    folderChangeLog.debug(QStringLiteral("File system monitoring started for: ") + *folder);
}

void LibraryUpdateHelper::stopMonitoringIfActive()
{
    std::shared_ptr<FileSystemMonitor> monitor;
    {
        std::lock_guard lock(mutex_);
        if (!isMonitoringActive_)
            return;
        isMonitoringActive_ = false;
        monitor = monitor_;
    }
    if (monitor)
        monitor->stopMonitoring();
}

bool LibraryUpdateHelper::isMonitoringActive() const
{
    std::lock_guard lock(mutex_);
    return isMonitoringActive_;
}

std::shared_ptr<FileSystemMonitor> LibraryUpdateHelper::fileSystemMonitor() const
{
    std::lock_guard lock(mutex_);
    return monitor_;
}

bool LibraryUpdateHelper::takePendingFolderChanges()
{
    const auto monitor = fileSystemMonitor();
    return monitor && monitor->takePendingChanges();
}

bool LibraryUpdateHelper::takeActivationPassDue()
{
    std::shared_ptr<FileSystemMonitor> monitor;
    {
        std::lock_guard lock(mutex_);
        if (services_.enableFileSystemMonitoring && isMonitoringActive_)
            monitor = monitor_;
    }
    if (!monitor)
        return true;
    // The flag is cleared either way, so one change asks for one pass.
    const bool noted = monitor->takePendingChanges();
    return noted || !monitor->statistics().isMonitoring;
}

void LibraryUpdateHelper::handleAppDidBecomeActive()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto library = library_.lock();
    if (!library || !takeActivationPassDue())
        return;
    if (services_.requestUpdatePass)
        services_.requestUpdatePass();
    else
        library->updates().setNeedsUpdate();
}

void LibraryUpdateHelper::handleFileSystemChange()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto library = library_.lock();
    if (!library)
        return;
    library->bumpChangeFingerprint();
    if (library->isUpdating())
        return;
    // Beside a launch import (whose own copies land here) the reports since are answered by one pass
    // once it has ended.
    if (VeskKitCore::isMainThread() && library->launchWork().isHeld()) {
        if (!std::exchange(changeAwaitsLaunchImport_, true))
            library->launchWork().afterHolds([weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->changeAwaitsLaunchImport_ = false;
                    self->handleFileSystemChange();
                }
            });
        return;
    }
    operationQueue_.async([weak = weak_from_this()] {
        withLiving(weak, [](LibraryUpdateHelper& self) {
            if (self.runSelectiveUpdate() == SelectiveOutcome::refusedUnlistable)
                if (const auto folder = self.musicFolder())
                    LibraryFolderPresence::look(*folder);
        });
    });
}

bool LibraryUpdateHelper::isMassDeletion(qsizetype deleted, qsizetype total)
{
    return deleted >= 11 && (deleted > 100 || (total > 0 && static_cast<double>(deleted) / static_cast<double>(total) > 0.25));
}

LibraryUpdateHelper::Changes LibraryUpdateHelper::computeChanges(Library& library, const QString& folder, const QDateTime& since)
{
    Changes changes;
    // The library's paths are read, as digests, while the folder is walked: a pass that only asks
    // whether a path is known holds a few bytes a song, not its text.
    std::future<PathDigestSet> reading = std::async(std::launch::async, [&library] { return fileBasedSongPathDigests(library); });
    std::vector<qint64> times;
    std::vector<qint64> changeTimes;
    MusicFolderScanner::ImportInFlight importing(folder, MusicFolderScanner::fileClockNowMilliseconds());
    changes.scannedFiles = MusicFolderScanner::enumerateAudioFiles(folder, &times, &changeTimes);
    importing.setWalkEnd(MusicFolderScanner::fileClockNowMilliseconds());
    const PathDigestSet known = reading.get();
    changes.databaseCount = known.size();
    changes.scanPaths.reserve(changes.scannedFiles.size());
    for (const QString& path : changes.scannedFiles)
        changes.scanPaths.insert(path);
    changes.scanPaths.seal();
    // Paths are compared as listed; only those without a counterpart are compared again with their
    // symbolic links resolved, so a folder reached through a link is not taken for new files.
    QHash<QString, QString> unmatchedScanned; // resolved → as listed
    const qint64 sinceMilliseconds = since.toMSecsSinceEpoch();
    bool anyInFlight = false;
    for (const std::size_t index : firstListings(changes.scannedFiles)) {
        const QString& path = changes.scannedFiles[index];
        // Present, so never taken for deleted, but left to the import that is placing it.
        if (importing.excludes(path, changeTimes[index])) {
            anyInFlight = anyInFlight || !known.contains(path);
            continue;
        }
        if (!known.contains(path))
            unmatchedScanned.insert(MusicFolderScanner::resolved(path), path);
        else if (times[index] > sinceMilliseconds && !cacheIsCurrent(path))
            changes.modified.push_back(path);
    }
    // A file left in flight may be a song's new name: a later pass, seeing both, moves the song instead
    // of dropping it. Otherwise the library's paths are read again, one at a time, for those not listed.
    if (!anyInFlight)
        forEachFileBasedSongPath(library, [&](const QString& path) {
            // A song stored since the first read (its file perhaps placed after the walk) is left to
            // the next pass, as that read left it.
            if (changes.scanPaths.contains(path) || !known.contains(path))
                return;
            const QString resolved = MusicFolderScanner::resolved(path);
            if (unmatchedScanned.remove(resolved) == 0)
                changes.deleted.insert(path);
        });
    for (auto it = unmatchedScanned.cbegin(); it != unmatchedScanned.cend(); ++it)
        changes.added.push_back(it.value());
    return changes;
}

LibraryUpdateHelper::SelectiveOutcome LibraryUpdateHelper::runSelectiveUpdate()
{
    const auto library = library_.lock();
    if (!library)
        return SelectiveOutcome::libraryGone;
    const auto folder = musicFolder();
    if (!folder)
        return SelectiveOutcome::refusedUnlistable;
    QElapsedTimer timer;
    timer.start();
    loadPersistedTimestampsIfNeeded(*library);
    Changes changes;
    try {
        changes = computeChanges(*library, *folder, lastFileScan());
    } catch (const std::exception& error) {
        // A folder that cannot be listed is not an empty folder.
        folderChangeLog.warn(QStringLiteral("SAFEGUARD: Folder scan failed — aborting selective update: ") + QString::fromUtf8(error.what()));
        return SelectiveOutcome::refusedUnlistable;
    }
    folderChangeLog.debug(QStringLiteral("Changes detected - Added: %1, Deleted: %2, Modified: %3")
              .arg(changes.added.size())
              .arg(changes.deleted.size())
              .arg(changes.modified.size()));
    const auto total = static_cast<qsizetype>(changes.databaseCount);
    if (changes.scannedFiles.empty() && total > 0) {
        folderChangeLog.debug(QStringLiteral("SAFEGUARD: Folder scan returned 0 files but library has %1 — aborting selective update. scanRoot=%2 external=%3")
                  .arg(total)
                  .arg(*folder, externalFolderText()));
        return SelectiveOutcome::refusedEmptyScan;
    }
    if (isMassDeletion(changes.deleted.size(), total)) {
        folderChangeLog.debug(QStringLiteral("SAFEGUARD: %1/%2 songs appear deleted — refusing reconciliation.\nscanRoot=%3\nexternal=%4\n"
                             "First 5 missing (DB but not scan):\n  %5\nFirst 5 in scan:\n  %6")
                  .arg(changes.deleted.size())
                  .arg(total)
                  .arg(*folder, externalFolderText(), firstSorted(changes.deleted, 5).join(QStringLiteral("\n  ")),
                       firstSorted(QSet<QString>(changes.scannedFiles.begin(), changes.scannedFiles.end()), 5)
                           .join(QStringLiteral("\n  "))));
        return SelectiveOutcome::refusedMassDeletion;
    }
    if (changes.added.empty() && changes.modified.empty() && changes.deleted.isEmpty())
        return SelectiveOutcome::unchanged;
    applySelectiveChanges(*library, changes);
    folderChangeLog.debug(QStringLiteral("Selective update completed in %1s").arg(QString::asprintf("%.2f", static_cast<double>(timer.elapsed()) / 1000.0)));
    return SelectiveOutcome::applied;
}

namespace {

// Moves the rows of moved files to their new keys in one write; false (reported) when they stay.
bool rekeyMovedSongs(Library& library, const std::vector<SongIdRemapping::SongIDPair>& moves)
{
    std::optional<LibraryError> failure;
    try {
        library.checkedWrite("remapSongIDs", [&moves](LibraryDatabase& database) { database.remapping().remapSongIDs(moves); });
    } catch (const LibraryError& error) {
        failure = error;
    }
    if (!failure)
        return true;
    qCWarning(Log::maintenance).noquote() << "Could not follow" << moves.size() << "moved files, first" << moves.front().first
                                          << "to" << moves.front().second << ":" << failure->what();
    library.changes().reportWriteFailure(moves.front().second, *failure);
    return false;
}

} // namespace

namespace {

// The file-based songs whose files are among `paths`, found from the rows' locations a page at a
// time: only the few songs that go are made, and a change that deletes nothing reads nothing.
SongList songsOfFiles(Library& library, const QSet<QString>& paths)
{
    if (paths.isEmpty())
        return {};
    std::vector<QString> identifiers;
    library.checkedRead("songsOfFiles", [&](const LibraryDatabase& database) {
        database.maintenance().forEachSongLocation([&](const MaintenanceQueries::SongLocation& location) {
            if (location.isSystemLibraryItem)
                return;
            const QUrl url = SongRecord::resolvedAssetURL(location.filename, location.assetURL).value_or(QUrl());
            if (url.isLocalFile() && paths.contains(url.toLocalFile()))
                identifiers.push_back(location.id);
        });
    });
    SongList songs;
    for (const QString& identifier : identifiers)
        if (SongPtr song = library.lookups().songForId(identifier))
            songs.push_back(std::move(song));
    return songs;
}

} // namespace

void LibraryUpdateHelper::applySelectiveChanges(Library& library, const Changes& changes)
{
    if (!changes.deleted.isEmpty() && services_.backups)
        services_.backups->createBackupIfNeeded(LibraryBackingUp::Trigger::libraryUpdate);

    std::vector<QString> toProcess = changes.added;
    toProcess.insert(toProcess.end(), changes.modified.begin(), changes.modified.end());
    SongList extracted = extractSongs(toProcess);

    SongList deletedSongs = songsOfFiles(library, changes.deleted);

    // A file renamed or moved inside the folder is the same song: its row moves to the new name, so its
    // user data and playlist entries stay.
    // The extractor names each file by its path free of symbolic links.
    QSet<QString> addedPaths;
    for (const QString& path : changes.added)
        addedPaths.insert(MusicFolderScanner::resolved(path));
    std::map<IdentityKey, std::vector<SongPtr>> gone;
    std::map<IdentityKey, std::vector<SongPtr>> arrived;
    for (const SongPtr& song : deletedSongs)
        gone[identityOf(*song)].push_back(song);
    for (const SongPtr& song : extracted)
        if (addedPaths.contains(song->assetUrl().toLocalFile()))
            arrived[identityOf(*song)].push_back(song);
    std::vector<SongIdRemapping::SongIDPair> moves;
    QSet<QString> movedIDs;
    QSet<QString> arrivedPaths;
    for (const auto& [key, songs] : gone) {
        const auto found = arrived.find(key);
        if (songs.size() == 1 && found != arrived.end() && found->second.size() == 1) {
            moves.emplace_back(songs.front()->identifier(), found->second.front()->identifier());
            movedIDs.insert(songs.front()->identifier());
            arrivedPaths.insert(found->second.front()->assetUrl().toLocalFile());
        }
    }
    if (!moves.empty() && !rekeyMovedSongs(library, moves)) {
        // The rows keep their keys and everything hanging on them; the moved files are left for the
        // next pass, which finds the same move and tries again.
        std::erase_if(extracted, [&](const SongPtr& song) { return arrivedPaths.contains(song->assetUrl().toLocalFile()); });
        moves.clear();
    }
    std::erase_if(deletedSongs, [&](const SongPtr& song) { return movedIDs.contains(song->identifier()); });

    if (!extracted.empty()) {
        try {
            library.mutations().add(extracted);
        } catch (const std::exception& error) {
            folderChangeLog.warn(QStringLiteral("Selective update: adding songs failed: ") + QString::fromUtf8(error.what()));
        }
    } else if (!moves.empty()) {
        library.changes().noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
    }
    if (!deletedSongs.empty())
        library.mutations().dropRowsForMissingFiles(deletedSongs);
    else if (!changes.deleted.isEmpty() && moves.empty())
        folderChangeLog.debug(QStringLiteral("removeDeletedFiles: %1 paths reported missing but no matching DB rows — nothing to drop").arg(changes.deleted.size()));
}

} // namespace Tolva
