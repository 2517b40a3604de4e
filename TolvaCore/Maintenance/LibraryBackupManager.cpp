/*
 * Keeps a limited set of copies of the library database in one folder, listed newest first in a
 * manifest. Requests for a snapshot pass a test of age or of unsaved changes, then fetch the live
 * database, copy it and enter the copy in the manifest, which drops old entries and is written
 * back. The manifest is guarded by mutex_, which is taken after the live database has been
 * fetched. A second part deals with a damaged library: it records an offer of recovery, salvages
 * rows into a side file and merges them into a database later. Marker files carry that state over
 * a restart.
 */
#include "TolvaCore/Maintenance/LibraryBackupManager.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaKernel/LibraryDatabase/LibrarySalvage.h"
#include "TolvaCore/Maintenance/MaintenanceLog.h"
#include "TolvaKernel/Database/SQLiteFiles.h"

#include "TolvaKernel/KernelStorage.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Locked.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <utility>

namespace Tolva {

namespace {

const Maintenance::LogSource backupLog(QStringLiteral("LibraryBackupManager"));

QString versionOrUnknown(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("unknown") : value;
}

} // namespace

// The library is asked for at each use and not kept, so the manager follows whatever the holder
// has at that moment. A null holder gives a null library, and snapshots are then skipped.
std::shared_ptr<LibraryBackupManager> LibraryBackupManager::inApplicationSupport(std::shared_ptr<const LibraryHolder> library)
{
    return std::make_shared<LibraryBackupManager>(
        KernelStorage::applicationSupportURL().toLocalFile() + QStringLiteral("/Library Backups"),
        [library = std::move(library)]() -> std::shared_ptr<Library> { return library ? library->library() : nullptr; });
}

LibraryBackupManager::LibraryBackupManager(QString backupsFolder, LibraryProvider library)
    : folder_(std::move(backupsFolder)),
      library_(std::move(library))
{
    if (!QFileInfo::exists(folder_))
        QDir().mkpath(folder_);
    loadManifest();
    // Both flags come from the presence of files, so an unanswered offer or rows not yet merged
    // are picked up again after a restart.
    recoveryOffered_.store(QFileInfo::exists(recoveryOfferPath()));
    salvagePending_.store(QFileInfo::exists(salvagePath()));
    backupLog.debug(QStringLiteral("LibraryBackupManager: Initialized with %1 backups").arg(manifest_.backups.size()));
}

QString LibraryBackupManager::manifestPath() const
{
    return folder_ + QStringLiteral("/manifest.json");
}

QString LibraryBackupManager::backupPath(const QString& filename) const
{
    return folder_ + QLatin1Char('/') + filename;
}

void LibraryBackupManager::step(const char* name) const
{
    if (stepObserver_)
        stepObserver_(name);
}

// MARK: Manifest

void LibraryBackupManager::loadManifest()
{
    QFile file(manifestPath());
    // No manifest means no backups yet, which is not reported as an error.
    if (!file.exists())
        return;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // Decoded into a local first, so a damaged manifest leaves the list in memory as it was.
        BackupManifest loaded = decodeBackupManifest(file.readAll());
        // Entries whose file is gone are dropped from memory; the manifest on disk follows at the
        // next save. This also clears up after a stop between removing a file and saving the list.
        std::erase_if(loaded.backups, [&](const BackupEntry& entry) { return !QFileInfo::exists(backupPath(entry.filename)); });
        manifest_ = std::move(loaded);
    } catch (const std::exception& error) {
        // The snapshots stay on disk, but none is offered for a restore: the user is told.
        Notices::post(Notice::Kind::readFailed, "Notices.BackupListUnreadable",
                      manifestPath() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

// Does not throw on a failed write: a snapshot that was made still counts as made. The callers
// here hold mutex_, since the list is read while it is encoded.
void LibraryBackupManager::saveManifest()
{
    try {
        VeskKitCore::AtomicFile::write(manifestPath(), encodeBackupManifest(manifest_));
    } catch (const std::exception& error) {
        // The list in memory holds the change; the one on disk, read at the next launch, does not.
        Notices::post(Notice::Kind::writeFailed, "Notices.BackupListNotSaved",
                      manifestPath() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

void LibraryBackupManager::rotateBackups()
{
    while (static_cast<int>(manifest_.backups.size()) > maxBackups) {
        // The entry being restored is never rotated away: the oldest other entry goes instead.
        auto victim = manifest_.backups.end() - 1;
        // Walks from the oldest entry towards the newest until it finds one that is not pinned.
        // With A, B, C, D from newest to oldest, room for three and D pinned, C is removed.
        while (pinned_ && victim->filename == *pinned_ && victim != manifest_.backups.begin())
            --victim;
        // Copied before the erase, which invalidates the iterator. The list is not saved here;
        // insertEntry does that after rotating.
        const QString filename = victim->filename;
        manifest_.backups.erase(victim);
        QFile::remove(backupPath(filename));
        backupLog.debug(QStringLiteral("LibraryBackupManager: Rotated out backup '%1'").arg(filename));
    }
}

// MARK: Snapshots

std::optional<double> LibraryBackupManager::newestAge() const
{
    // The front entry is the newest because insertEntry puts new ones there. Just the date is read
    // under the lock, which is released before a caller goes on to createBackup.
    const auto newest = VeskKitCore::locked(mutex_, [this]() -> std::optional<QDateTime> {
        if (manifest_.backups.empty())
            return std::nullopt;
        return manifest_.backups.front().metadata.createdAt;
    });
    if (!newest)
        return std::nullopt;
    // In seconds: 90,500 ms give 90.5. The result is negative for a snapshot dated in the future,
    // so callers test for zero or more before they compare.
    return static_cast<double>(newest->msecsTo(VeskKitCore::Clock::current().now())) / 1000.0;
}

BackupResult LibraryBackupManager::createBackupIfNeeded(BackupTrigger trigger)
{
    // A backup asked for by the user, or taken ahead of a restore, is made however recent the last
    // one is.
    if (trigger != BackupTrigger::manual && trigger != BackupTrigger::preRestore) {
        // A snapshot dated in the future (the clock was set back) counts as due.
        if (const auto age = newestAge(); age && *age >= 0 && *age < minBackupInterval)
            return {BackupResult::Kind::skipped, std::nullopt,
                    QStringLiteral("Too soon since last backup (%1s)").arg(static_cast<qint64>(*age))};
    }
    return createBackup(trigger);
}

BackupResult LibraryBackupManager::noteChangesStored(LibraryDatabase& database)
{
    // Set before the age test, so that when the snapshot is skipped, backUpBeforeDestructiveStep
    // still knows there are changes no backup holds.
    changedSinceSnapshot_.store(true);
    // Merged before the snapshot is taken, so that salvaged rows are in the copy as well.
    mergeSalvage(database);
    if (const auto age = newestAge(); age && *age >= 0 && *age < followInterval)
        return {BackupResult::Kind::skipped, std::nullopt, QStringLiteral("The newest backup follows the library")};
    return createBackup(BackupTrigger::libraryUpdate);
}

// Gives salvaged rows a chance to go in as soon as a database is open, without waiting for a
// change. No snapshot is taken here.
void LibraryBackupManager::noteDatabaseOpened(LibraryDatabase& database)
{
    mergeSalvage(database);
}

BackupResult LibraryBackupManager::backUpBeforeDestructiveStep()
{
    // Age plays no part: a snapshot taken a second ago is not enough if something was stored
    // since. newestAge() is used here just to ask whether a backup exists; an age of 0 counts as
    // yes.
    if (!changedSinceSnapshot_.load() && newestAge())
        return {BackupResult::Kind::skipped, std::nullopt, QStringLiteral("The newest backup holds every stored change")};
    return createBackup(BackupTrigger::libraryUpdate);
}

BackupResult LibraryBackupManager::backUpBeforeMigration(const QString& databasePath)
{
    // Copies the file by its path, without going through the live library. The lock is needed
    // because the new entry changes the manifest. The changed flag is left as it is.
    std::lock_guard lock(mutex_);
    return snapshotFile(databasePath, BackupTrigger::libraryUpdate);
}

void LibraryBackupManager::mergeSalvage(LibraryDatabase& database)
{
    // A cheap test without the lock, since this runs at each stored change and there is mostly
    // nothing to merge.
    if (!salvagePending_.load())
        return;
    std::lock_guard lock(salvageMutex_);
    try {
        const LibrarySalvage::Tally merged = LibrarySalvage::merge(salvagePath(), database);
        // The flag follows the file: as long as the salvage file is there, the merge is tried
        // again at the next call.
        salvagePending_.store(QFileInfo::exists(salvagePath()));
        salvageFailureTold_ = false;
        // When nothing was merged, the library's fingerprint is left alone.
        if (merged.total() == 0)
            return;
        backupLog.debug(QStringLiteral("Merged salvaged rows: %1 song states, %2 plays, %3 playlists")
                            .arg(merged.userMetadata).arg(merged.playEvents).arg(merged.playlists));
        if (const auto library = library_ ? library_() : nullptr)
            library->bumpChangeFingerprint();
    } catch (const std::exception& error) {
        qCWarning(Log::maintenance).noquote() << "Salvaged rows could not be merged into the library:" << error.what();
        // Tried again at every stored change: a run of failures is told once, until a merge works.
        if (!std::exchange(salvageFailureTold_, true))
            Notices::post(Notice::Kind::writeFailed, "Notices.SalvagedRowsNotMerged",
                          salvagePath() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

// MARK: Recovery offer

QString LibraryBackupManager::recoveryOfferPath() const
{
    return folder_ + QStringLiteral("/recovery-offer");
}

QString LibraryBackupManager::salvagePath() const
{
    return folder_ + QStringLiteral("/salvaged-rows.sqlite");
}

void LibraryBackupManager::noteLibraryDamaged(const QString& damagedPath)
{
    // The offer is written first. If that throws, nothing else has changed; if the salvage below
    // fails, the offer still stands, in memory and for the next launch.
    VeskKitCore::AtomicFile::write(recoveryOfferPath(), damagedPath.toUtf8());
    recoveryOffered_.store(true);
    // Keeps mergeSalvage from reading the side file while it is being written.
    std::lock_guard lock(salvageMutex_);
    const LibrarySalvage::Tally tally = LibrarySalvage::salvage(damagedPath, salvagePath());
    salvagePending_.store(QFileInfo::exists(salvagePath()));
    backupLog.debug(QStringLiteral("Salvaged from the damaged library: %1 songs, %2 song states, %3 plays, %4 playlists")
                        .arg(tally.songs).arg(tally.userMetadata).arg(tally.playEvents).arg(tally.playlists));
}

void LibraryBackupManager::settleRecoveryOffer()
{
    // The flag is cleared after the file is gone, because a file left behind would bring the offer
    // back at the next launch. A missing file counts as settled. Salvaged rows are not touched and
    // can still be merged.
    if (QFileInfo::exists(recoveryOfferPath()) && !QFile::remove(recoveryOfferPath()))
        throw std::runtime_error("the answer to the recovery offer could not be recorded");
    recoveryOffered_.store(false);
}

BackupResult LibraryBackupManager::createBackup(BackupTrigger trigger)
{
    // Fetched before mutex_ is taken, as this may open the database. backUpBeforeMigration locks
    // the same mutex, so reaching it from there with the lock held would block for good.
    const LiveDatabase live = liveDatabase();
    std::lock_guard lock(mutex_);
    return performBackup(trigger, live);
}

// Builds names such as library-backup-2001-01-01T10-30-00Z-1A2B3C4D.sqlite. Colons are replaced
// because Windows does not allow them in file names, and the eight characters from a UUID keep two
// backups of the same second apart.
QString LibraryBackupManager::newFilename()
{
    const QString time = VeskKitCore::Clock::current().now().toUTC().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    return QStringLiteral("library-backup-%1-%2.sqlite").arg(time, uuid);
}

LibraryBackupManager::LiveDatabase LibraryBackupManager::liveDatabase() const
{
    LiveDatabase live;
    live.library = library_ ? library_() : nullptr;
    // With a restore waiting for a restart the database stays unset, which performBackup reports
    // as skipped.
    if (!live.library || live.library->isAwaitingRestoreRestart())
        return live;
    // A database that is already open is preferred; database() is asked when there is none.
    live.database = live.library->openedDatabase();
    if (!live.database)
        live.database = live.library->database();
    return live;
}

// Expects mutex_ to be held and the live database to have been fetched before that.
BackupResult LibraryBackupManager::performBackup(BackupTrigger trigger, const LiveDatabase& live)
{
    const BackupResult noLibrary{BackupResult::Kind::skipped, std::nullopt, QStringLiteral("No live library/database to snapshot")};
    // The restart state is tested again because it can change while the caller waits for the lock.
    if (!live.library || !live.database || live.library->isAwaitingRestoreRestart())
        return noLibrary;
    const auto& database = live.database;
    // Opening may have found the file damaged: the library beside it is not what the snapshots keep.
    if (recoveryOffered_.load() && (trigger == BackupTrigger::appLaunch || trigger == BackupTrigger::libraryUpdate))
        return {BackupResult::Kind::skipped, std::nullopt, QStringLiteral("A recovery of the library is offered")};

    const QString filename = newFilename();
    const QString path = backupPath(filename);
    // Cleared before the copy starts, so a change stored while it runs sets the flag again and is
    // not lost. Clearing it afterwards would wipe out that mark.
    const bool wasChanged = changedSinceSnapshot_.exchange(false);
    try {
        database->backupTo(path);
        // The copy is flushed to disk before the manifest names it, so that a power loss does not
        // leave an entry for a file that was never fully written.
        SQLiteFiles::syncFileAndFolder(path);
    } catch (const std::exception& error) {
        QFile::remove(path);
        // Puts the mark back because the changes are still in no backup. If it was not set before,
        // it is left alone: another thread may have set it meanwhile.
        if (wasChanged)
            changedSinceSnapshot_.store(true);
        backupLog.warn(QStringLiteral("Failed to create backup: ") + QString::fromUtf8(error.what()));
        return {BackupResult::Kind::failed, std::nullopt, QString::fromUtf8(error.what())};
    }
    return insertEntry(filename, path, trigger);
}

// Works on a database file that need not be open in the library. The caller holds mutex_, as
// insertEntry changes the manifest.
BackupResult LibraryBackupManager::snapshotFile(const QString& databasePath, BackupTrigger trigger)
{
    const QString filename = newFilename();
    const QString path = backupPath(filename);
    try {
        SQLiteFiles::snapshotReadOnly(databasePath, path);
    } catch (const std::exception& error) {
        backupLog.warn(QStringLiteral("Failed to create backup: ") + QString::fromUtf8(error.what()));
        return {BackupResult::Kind::failed, std::nullopt, QString::fromUtf8(error.what())};
    }
    return insertEntry(filename, path, trigger);
}

BackupResult LibraryBackupManager::insertEntry(const QString& filename, const QString& path, BackupTrigger trigger)
{
    // The counts are those of the copy itself: what a restore of it brings back, whatever the
    // library's caches held when it was taken.
    const SQLiteFiles::LibraryCounts counts = SQLiteFiles::libraryCounts(path);
    const qint64 songs = counts.songs;
    BackupEntry entry;
    entry.filename = filename;
    entry.metadata.createdAt = VeskKitCore::Clock::current().now();
    entry.metadata.libraryVersion = 4;
    entry.metadata.songCount = counts.songs;
    entry.metadata.favoriteCount = counts.favorites;
    entry.metadata.totalPlayCount = counts.plays;
    entry.metadata.trigger = trigger;
    entry.metadata.sizeBytes = QFileInfo(path).size();
    entry.metadata.appVersion = versionOrUnknown(QCoreApplication::applicationVersion());
    entry.metadata.appBuild = QStringLiteral("unknown");
    entry.metadata.format = BackupFormat::sqlite;
    // Goes in at the front, which keeps the list newest first; rotation and newestAge() depend on
    // that. Rotating before saving means the manifest is written once, with the final list.
    manifest_.backups.insert(manifest_.backups.begin(), entry);
    rotateBackups();
    saveManifest();
    failureTold_.store(false);
    backupLog.debug(QStringLiteral("Created SQLite backup '%1' (%2 bytes, %3 songs)").arg(filename).arg(entry.metadata.sizeBytes).arg(songs));
    return {BackupResult::Kind::success, entry, {}};
}

// MARK: Listing

std::vector<BackupEntry> LibraryBackupManager::backups() const
{
    // Returns a copy, so the caller can go through it without the lock while backups come and go.
    return VeskKitCore::locked(mutex_, [this] { return manifest_.backups; });
}

std::vector<BackupEntry> LibraryBackupManager::offeredBackups() const
{
    std::vector<BackupEntry> offered = backups();
    // Backups with songs come before empty ones, and newer before older within each group. With 0
    // songs today, 500 yesterday and 480 before that, the order is 500, 480, 0, so an empty
    // library saved last is not the first choice. Entries with equal dates keep their order in the
    // manifest.
    std::stable_sort(offered.begin(), offered.end(), [](const BackupEntry& a, const BackupEntry& b) {
        const bool aHolds = a.metadata.songCount > 0;
        const bool bHolds = b.metadata.songCount > 0;
        if (aHolds != bHolds)
            return aHolds;
        return a.metadata.createdAt > b.metadata.createdAt;
    });
    return offered;
}

bool LibraryBackupManager::isBackupReadable(const BackupEntry& entry) const
{
    // The name comes from a list stored on disk, so it is checked before it is joined to the
    // folder path.
    if (!isPlainBackupFilename(entry.filename))
        return false;
    QFile file(backupPath(entry.filename));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    // Shows that the file can be read and is not empty. It does not show that the content is an
    // intact database.
    return !file.read(1024).isEmpty();
}

void LibraryBackupManager::deleteBackup(const BackupEntry& entry)
{
    if (!isPlainBackupFilename(entry.filename))
        return;
    std::lock_guard lock(mutex_);
    // Matched by file name alone, so the other fields of the entry passed in may be out of date.
    // The lock covers the list, the file and the save together.
    std::erase_if(manifest_.backups, [&](const BackupEntry& each) { return each.filename == entry.filename; });
    QFile::remove(backupPath(entry.filename));
    saveManifest();
    backupLog.debug(QStringLiteral("LibraryBackupManager: Deleted backup '%1'").arg(entry.filename));
}

QVariantMap LibraryBackupManager::statistics() const
{
    // The total adds up the sizes noted when the backups were made and does not look at the disk.
    // With no backups the two dates are invalid variants, so a reader must test for that.
    return VeskKitCore::locked(mutex_, [this] {
        qint64 total = 0;
        for (const BackupEntry& entry : manifest_.backups)
            total += entry.metadata.sizeBytes;
        return QVariantMap{
            {QStringLiteral("backupCount"), static_cast<int>(manifest_.backups.size())},
            {QStringLiteral("maxBackups"), maxBackups},
            {QStringLiteral("totalSizeBytes"), total},
            {QStringLiteral("oldestBackup"), manifest_.backups.empty() ? QVariant() : QVariant(manifest_.backups.back().metadata.createdAt)},
            {QStringLiteral("newestBackup"), manifest_.backups.empty() ? QVariant() : QVariant(manifest_.backups.front().metadata.createdAt)},
        };
    });
}

} // namespace Tolva
