// The restore half of LibraryBackupManager: puts a snapshot back in place of the live database so that
// at every moment (a crash included) the live path holds either the previous database or the complete,
// checked copy.
#include "TolvaCore/Maintenance/LibraryBackupManager.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Maintenance/MaintenanceLog.h"
#include "TolvaKernel/Database/SQLiteFiles.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Locked.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolva {

namespace {

const Maintenance::LogSource restoreLog(QStringLiteral("LibraryBackupManager"));
// SQLite's write-ahead log and its shared-memory index. Recent commits may exist only in the log,
// so these files must move together with the database they belong to.
const QStringList sideSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

// rename replaces an existing target in one step, but only within one file system; the callers
// here stay inside the database's folder.
bool moveFile(const QString& from, const QString& to)
{
    return std::rename(native(from).constData(), native(to).constData()) == 0;
}

// Reads errno, so it must be called before any other call can change it.
QString systemError(const QString& what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Compares device and inode, so two hard links to one file are the same file. False when either
// path cannot be read.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(native(a).constData(), &first) == 0 && ::stat(native(b).constData(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Beside the database, so that the final rename stays within one file system.
QString tempPath(const QString& databasePath)
{
    return databasePath + QStringLiteral(".restore-temp");
}

// Colons in the time become hyphens: T12:30:05Z ends up as T12-30-05Z.
QString keptOriginalPath(const QString& databasePath)
{
    const QString time = VeskKitCore::Clock::current().now().toUTC().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
    return databasePath + QStringLiteral(".pre-restore-") + time;
}

// Keeps the moved-aside original (and its side files) under a dated name instead of removing it.
void keepOriginal(const QString& aside, const QString& databasePath)
{
    // Worked out once, so the database and its side files get the same base name; SQLite finds a
    // log by the name of its database.
    const QString kept = keptOriginalPath(databasePath);
    moveFile(aside, kept);
    for (const QString& suffix : sideSuffixes)
        if (exists(aside + suffix))
            moveFile(aside + suffix, kept + suffix);
}

// Files that are not there are passed over, so this also serves to clear possible leftovers.
void removeWithSides(const QString& path)
{
    QFile::remove(path);
    for (const QString& suffix : sideSuffixes)
        QFile::remove(path + suffix);
}

// Unpins the entry being restored when the restore ends, however it ends.
class PinRelease {
public:
    explicit PinRelease(std::function<void()> release) : release_(std::move(release)) {}
    ~PinRelease() { release_(); }
    // A copy would run the release twice.
    PinRelease(const PinRelease&) = delete;
    PinRelease& operator=(const PinRelease&) = delete;

private:
    std::function<void()> release_;
};

} // namespace

// A fixed name without a date, so that recoverInterruptedRestore can find the file after a crash.
QString LibraryBackupManager::movedAsidePath(const QString& databasePath)
{
    return databasePath + QStringLiteral(".restore-backup");
}

// Runs in three stages: check the chosen backup, take a safety snapshot of the present library,
// then install. A failure in the first two throws before the live library is closed or its file
// replaced.
void LibraryBackupManager::restore(const BackupEntry& entry, std::optional<QString> databasePath,
                                   std::optional<QString> archivePath)
{
    const QString live = databasePath.value_or(LibraryDatabase::defaultPath());
    const QString archive =
        archivePath.value_or(KernelStorage::applicationSupportURL().toLocalFile() + QStringLiteral("/Tolva Library"));
    // The name is checked before it is joined into a path.
    if (!isPlainBackupFilename(entry.filename) || !QFileInfo::exists(backupPath(entry.filename)))
        throw BackupError::backupNotFound(entry.filename);
    const QString source = backupPath(entry.filename);

    // The chosen backup is read and checked first: a refused one must not cost the oldest snapshot,
    // which the safety snapshot would rotate away.
    const bool sqlite = entry.metadata.format == BackupFormat::sqlite;
    const QString checked = sqlite ? checkedSQLiteCopy(source, live) : QString();
    std::optional<QByteArray> legacy;
    // The legacy bytes stay in memory from here on, so the later steps no longer need the backup
    // file.
    if (!sqlite && !(legacy = VeskKitCore::AtomicFile::read(source)))
        throw BackupError::backupNotFound(entry.filename);

    bool originalUnsaved = false;
    const LiveDatabase current = liveDatabase();
    const BackupResult safety = VeskKitCore::locked(mutex_, [&] {
        // Pinned under the same lock that covers the safety snapshot, so the entry is already
        // marked when that snapshot is made.
        pinned_ = entry.filename;
        BackupResult result = performBackup(BackupTrigger::preRestore, current);
        // A skipped backup is accepted as it is when a library is open. With none open but a file
        // on disk, there is still something to keep, so the file itself is snapshot.
        const bool noLiveLibrary = !library_ || !library_();
        if (result.kind == BackupResult::Kind::skipped && noLiveLibrary && QFileInfo::exists(live)) {
            result = snapshotFile(live, BackupTrigger::preRestore);
            // An unreadable file cannot be snapshot: it is kept aside whole instead.
            if (result.kind == BackupResult::Kind::failed) {
                // Changing failed to skipped lets the switch below go on. In a SQLite restore the
                // flag then makes installSQLiteCopy keep the old file under a dated name.
                originalUnsaved = true;
                result.kind = BackupResult::Kind::skipped;
            }
        }
        return result;
    });
    // Made after the lock is released, since the release takes the same mutex. From here each way
    // out, exceptions included, clears the pin.
    PinRelease unpin([this] { VeskKitCore::locked(mutex_, [this] { pinned_.reset(); }); });
    step("safetySnapshot");
    switch (safety.kind) {
    case BackupResult::Kind::success:
        break;
    case BackupResult::Kind::skipped:
        restoreLog.debug(QStringLiteral("Pre-restore safety snapshot skipped (%1); proceeding — nothing to lose").arg(safety.reason));
        break;
    case BackupResult::Kind::failed:
        restoreLog.debug(QStringLiteral("Aborting restore: pre-restore safety snapshot failed: ") + safety.reason);
        // The checked copy is of no more use once the restore is given up.
        if (sqlite)
            QFile::remove(checked);
        throw BackupError::restorationFailed(safety.reason);
    }

    if (sqlite)
        installSQLiteCopy(checked, live, originalUnsaved);
    else
        restoreLegacyBackup(*legacy, archive, live);
}

// Does nothing when no library is open. A LibraryError becomes a BackupError, so that callers of
// restore see a failed closing as a failed restoration.
void LibraryBackupManager::closeLiveLibrary()
{
    if (const auto library = library_ ? library_() : nullptr) {
        try {
            library->closeDatabaseForRestore();
        } catch (const LibraryError& error) {
            throw BackupError::restorationFailed(error.message());
        }
    }
}

// Returns the path of the checked copy, which then belongs to the caller: it must be renamed into
// place or removed. On failure the copy is removed here.
QString LibraryBackupManager::checkedSQLiteCopy(const QString& backupPath, const QString& databasePath) const
{
    // The copy is made and checked beside the live file before anything of the library changes.
    const QString temp = tempPath(databasePath);
    // QFile::copy refuses to overwrite, so a leftover from an earlier restore would make it fail.
    QFile::remove(temp);
    if (!QFile::copy(backupPath, temp)) {
        QFile::remove(temp);
        throw BackupError::restorationFailed(QStringLiteral("could not copy the backup"));
    }
    // Synced before the copy can be renamed over the live file.
    SQLiteFiles::syncFileAndFolder(temp);
    step("copied");
    if (!SQLiteFiles::passesQuickCheck(temp)) {
        QFile::remove(temp);
        throw BackupError::restorationFailed(QStringLiteral("the backup failed its integrity check"));
    }
    step("checked");
    return temp;
}

// The order carries the guarantee: close the library, give the original a second name, move its
// side files away, then rename the copy over the live name. Until that rename the live path still
// leads to the original.
void LibraryBackupManager::installSQLiteCopy(const QString& temp, const QString& databasePath, bool keepOriginalFile)
{
    try {
        closeLiveLibrary();
    } catch (...) {
        // Nothing has been moved yet, so only the copy has to go.
        QFile::remove(temp);
        throw;
    }
    step("closed");

    const QString aside = movedAsidePath(databasePath);
    // link fails when its target exists, so remains of an earlier restore are cleared first.
    removeWithSides(aside);
    const bool hadOriginal = exists(databasePath);
    // A hard link rather than a rename: the live name never disappears, and the original's data
    // stays reachable through the second name after the copy takes over the first.
    if (hadOriginal && ::link(native(databasePath).constData(), native(aside).constData()) != 0) {
        // The message is built before the removal below, which could change errno.
        const QString error = systemError(QStringLiteral("could not keep the current library aside"));
        QFile::remove(temp);
        throw BackupError::restorationFailed(error);
    }
    step("linked");
    // A log left beside the new file would be replayed into it: the old one goes with the original.
    for (const QString& suffix : sideSuffixes)
        if (exists(databasePath + suffix))
            moveFile(databasePath + suffix, hadOriginal ? aside + suffix : databasePath + suffix + QStringLiteral(".stale"));
    step("sideFilesAside");

    // Replaces the live name in one step, so a crash finds either the original or the whole copy
    // there.
    if (!moveFile(temp, databasePath)) {
        const QString error = systemError(QStringLiteral("could not move the restored copy into place"));
        for (const QString& suffix : sideSuffixes)
            if (exists(aside + suffix))
                moveFile(aside + suffix, databasePath + suffix);
        // Where there was an original, this drops only its second name; the file itself stays
        // under the live path.
        QFile::remove(aside);
        QFile::remove(temp);
        restoreLog.debug(QStringLiteral("Restore rollback: previous database kept at ") + QFileInfo(databasePath).fileName());
        throw BackupError::restorationFailed(error);
    }
    // Synced before the original is removed, so that a power loss does not find the old file gone
    // and the new one not yet on disk.
    SQLiteFiles::syncFileAndFolder(databasePath);
    step("renamed");

    if (hadOriginal) {
        if (keepOriginalFile)
            keepOriginal(aside, databasePath);
        else
            removeWithSides(aside);
    }
    // Side files get this suffix only when they were found without a database beside them.
    for (const QString& suffix : sideSuffixes)
        QFile::remove(databasePath + suffix + QStringLiteral(".stale"));
    step("cleaned");
    restoreLog.debug(QStringLiteral("Restored SQLite backup over ") + QFileInfo(databasePath).fileName());
}

void LibraryBackupManager::restoreLegacyBackup(const QByteArray& bytes, const QString& archivePath,
                                               const QString& databasePath)
{
    // Written before the database goes, because the library is built again from this archive.
    VeskKitCore::AtomicFile::write(archivePath, bytes);
    closeLiveLibrary();

    bool removed = true;
    // A database that is not there counts as removed, so the fallback below is left to a file that
    // exists and resists deletion.
    if (exists(databasePath) && !QFile::remove(databasePath)) {
        restoreLog.debug(QStringLiteral("Legacy restore: failed to remove DB file ") + QFileInfo(databasePath).fileName());
        removed = false;
    }
    for (const QString& suffix : sideSuffixes)
        QFile::remove(databasePath + suffix);
    if (removed) {
        restoreLog.debug(QStringLiteral("Wrote legacy backup bytes to %1; removed live DB for fresh re-bootstrap from the restored archive")
                  .arg(QFileInfo(archivePath).fileName()));
        return;
    }
    // The file could not be removed, so it is opened and emptied in place: three meta entries are
    // given no value, then all songs and playlists are deleted.
    try {
        LibraryDatabase database(LibraryDatabase::Location::onDisk(databasePath));
        database.maintenance().setMetaValue(std::nullopt, QStringLiteral("archive_imported_v1"));
        database.maintenance().setMetaValue(std::nullopt, QStringLiteral("last_dedup_at"));
        database.maintenance().setMetaValue(std::nullopt, QStringLiteral("last_dedup_removed_count"));
        database.writes().deleteAllSongs();
        database.writes().deleteAllPlaylists();
        try {
            database.checkpoint();
        } catch (const std::exception& error) {
            // The emptied database stands; its log is folded in at the next opening.
            qCWarning(Log::maintenance).noquote() << "The emptied library" << databasePath << "was not checkpointed:" << error.what();
        }
    } catch (const std::exception& error) {
        restoreLog.warn(QStringLiteral("Legacy restore fallback failed: ") + QString::fromUtf8(error.what()));
        throw BackupError::restorationFailed(QString::fromUtf8(error.what()));
    }
}

// Finishes or undoes a SQLite restore that was cut short, judging by which files are left. It
// renames database files, so it must run before the database is opened. Without a file set aside,
// only the temporary copy is cleared.
void LibraryBackupManager::recoverInterruptedRestore(const QString& databasePath)
{
    // A copy still under its temporary name was never installed, so it can go whatever state the
    // rest is in.
    QFile::remove(tempPath(databasePath));
    const QString aside = movedAsidePath(databasePath);
    if (!exists(aside))
        return;
    // With no live file, the one set aside is the database to go back to, and its side files
    // return with it.
    if (!exists(databasePath)) {
        moveFile(aside, databasePath);
        for (const QString& suffix : sideSuffixes)
            if (exists(aside + suffix))
                moveFile(aside + suffix, databasePath + suffix);
        return;
    }
    // The link gives both names one inode, and the later rename gives the live name another. The
    // same file under both names therefore means that the rename did not happen.
    if (sameFile(databasePath, aside)) {
        // Stopped before the copy went in: the original is still in place; its log comes back.
        for (const QString& suffix : sideSuffixes)
            if (exists(aside + suffix) && !exists(databasePath + suffix))
                moveFile(aside + suffix, databasePath + suffix);
        // Removes the second name and any side files not taken back; the original stays under the
        // live path.
        removeWithSides(aside);
        return;
    }
    // The restored copy went in: the original is kept under a dated name, never thrown away unseen.
    keepOriginal(aside, databasePath);
}

} // namespace Tolva
