#pragma once

#include "TolvaCore/Maintenance/BackupTypes.h"


#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class Library;
class LibraryHolder;
class LibraryDatabase;

// Up to five snapshots of the library database in "Library Backups", indexed by "manifest.json".
//
// State: `manifest_` and `pinned_` under `mutex_`, any thread but the main one for a snapshot or a
// deletion: each holds it for its whole change (the copy, the rotation and the manifest write), so
// readers see the manifest before or after one, never halfway. The restore runs on its caller's
// thread, which must not be the library's database queue.
class LibraryBackupManager {
public:
    using LibraryProvider = std::function<std::shared_ptr<Library>()>;
    // Called at each step of a restore with the step's name; tests stop a child process there.
    using StepObserver = std::function<void(const char* step)>;

    static constexpr int maxBackups = 5;
    static constexpr double minBackupInterval = 3600.0;
    // While the library changes, a snapshot follows it once the newest is this old (six hours).
    static constexpr double followInterval = 6 * 3600.0;

    // "Library Backups" in the application-support folder, over the library `library` is filled with. The
    // launch makes one and hands it to the library's database hooks and the recovery offer, so both reach
    // the same folder and lock.
    static std::shared_ptr<LibraryBackupManager> inApplicationSupport(std::shared_ptr<const LibraryHolder> library);
    LibraryBackupManager(QString backupsFolder, LibraryProvider library);

    BackupResult createBackupIfNeeded(BackupTrigger trigger);
    BackupResult createBackup(BackupTrigger trigger);
    std::vector<BackupEntry> backups() const;
    // Puts the entry back in place of the live library (defaults: the library database's file and
    // "Tolva Library"). Throws BackupError, or the file system's error.
    void restore(const BackupEntry& entry, std::optional<QString> databasePath = std::nullopt,
                 std::optional<QString> archivePath = std::nullopt);
    // What a recovery offers: the snapshots of a library with songs, newest first, then those of an
    // empty library.
    std::vector<BackupEntry> offeredBackups() const;
    bool isBackupReadable(const BackupEntry& entry) const;
    void deleteBackup(const BackupEntry& entry);
    QVariantMap statistics() const;

    // Database queue of the library: merges salvaged rows, then takes a snapshot when the newest is
    // older than `followInterval`. Returns the snapshot's result (skipped when none was due).
    BackupResult noteChangesStored(LibraryDatabase& database);
    // Database queue of the library, once it opened `database`: salvaged rows merge in.
    void noteDatabaseOpened(LibraryDatabase& database);
    // Before rows are destroyed: a snapshot unless the newest already holds every stored change.
    BackupResult backUpBeforeDestructiveStep();
    // Before the file at `databasePath`, not open yet, is migrated: a read-only copy with its counts.
    BackupResult backUpBeforeMigration(const QString& databasePath);

    // The library file was found damaged and kept at `damagedPath`: the recovery is offered until the
    // user answers it, at this launch and the next ones, and what the file still holds is salvaged.
    // Automatic snapshots wait meanwhile, so that those of the library before the damage stay.
    // Throws std::runtime_error when the offer cannot be recorded.
    void noteLibraryDamaged(const QString& damagedPath);
    bool isRecoveryOffered() const { return recoveryOffered_.load(); }
    // The user answered the offer. Throws std::runtime_error when the answer cannot be recorded.
    void settleRecoveryOffer();
    QString recoveryOfferPath() const;
    QString salvagePath() const;

    // Any thread, after a snapshot failed: true for the first failure since a snapshot was last taken,
    // so that a run of them (the launch's and those that follow the library) is told once.
    bool claimFailureNotice() { return !failureTold_.exchange(true); }

    const QString& backupsFolder() const { return folder_; }
    QString manifestPath() const;
    QString backupPath(const QString& filename) const;
    void setStepObserver(StepObserver observer) { stepObserver_ = std::move(observer); }

    // Finishes or undoes a restore that a crash interrupted, before anything opens the database: the
    // moved-aside original goes back unless the restored copy is already in place.
    static void recoverInterruptedRestore(const QString& databasePath);
    static QString movedAsidePath(const QString& databasePath);

private:
    void loadManifest();
    void saveManifest();
    void rotateBackups();
    // The live library and its database, opened if need be. Asked before taking mutex_: opening may
    // migrate the file, which keeps a copy of it first under that lock.
    struct LiveDatabase {
        std::shared_ptr<Library> library;
        std::shared_ptr<LibraryDatabase> database;
    };
    LiveDatabase liveDatabase() const;
    // Under mutex_.
    BackupResult performBackup(BackupTrigger trigger, const LiveDatabase& live);
    // With no live library, the file itself is copied read-only as the safety snapshot.
    BackupResult snapshotFile(const QString& databasePath, BackupTrigger trigger);
    BackupResult insertEntry(const QString& filename, const QString& path, BackupTrigger trigger);
    // A copy of the backup beside the live file that passed its integrity check; throws when refused.
    QString checkedSQLiteCopy(const QString& backupPath, const QString& databasePath) const;
    void installSQLiteCopy(const QString& checkedCopy, const QString& databasePath, bool keepOriginal);
    void restoreLegacyBackup(const QByteArray& bytes, const QString& archivePath, const QString& databasePath);
    void closeLiveLibrary();
    void step(const char* name) const;
    static QString newFilename();

    QString folder_;
    LibraryProvider library_;
    StepObserver stepObserver_;
    void mergeSalvage(LibraryDatabase& database);
    std::optional<double> newestAge() const;

    mutable std::mutex mutex_;
    BackupManifest manifest_;        // mutex_
    std::optional<QString> pinned_; // mutex_
    // Cleared by a snapshot of the live library, set by the next change stored.
    std::atomic<bool> changedSinceSnapshot_{true};
    std::atomic<bool> recoveryOffered_{false};
    std::atomic<bool> failureTold_{false}; // cleared by each snapshot taken
    std::atomic<bool> salvagePending_{false};
    std::mutex salvageMutex_;
    bool salvageFailureTold_ = false; // under salvageMutex_
};

} // namespace Tolva
