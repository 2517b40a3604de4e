/*
 * Connects the library to the backup and validation managers of one launch, and does the file work
 * around opening the database. Calls from the library pass through the two Held wrappers, which
 * turn a std::exception into a warning or a failed outcome instead of letting it reach the
 * library. Before opening, an interrupted restore is recovered and the file's readability checked,
 * and then the legacy archive is imported. Snapshots that follow stored changes and the launch
 * snapshot ask the same manager before posting a failure notice, so both draw on one claim.
 */
#include "TolvaCore/Maintenance/MaintenanceLaunch.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Maintenance/LegacyArchiveImporter.h"
#include "TolvaCore/Maintenance/LibraryBackupManager.h"
#include "TolvaCore/Maintenance/LibraryUpdateHelper.h"
#include "TolvaCore/Maintenance/LibraryValidationManager.h"
#include "TolvaKernel/Database/SQLiteFiles.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva::MaintenanceLaunch {

namespace {

// The library's view of the launch's backup manager.
class HeldBackups final : public LibraryBackingUp {
public:
    // Shares ownership of the manager, so several wrappers can stand over one manager and see the
    // same state, including its claim on the failure notice.
    explicit HeldBackups(std::shared_ptr<LibraryBackupManager> backups) : backups_(std::move(backups)) {}

    Outcome createBackupIfNeeded(Trigger trigger) override
    {
        // The cast carries the trigger over by its number, so the library's Trigger and
        // BackupTrigger must keep matching values; an enumerator added or moved in one needs the
        // same change in the other.
        return outcome([this, trigger] { return backups_->createBackupIfNeeded(static_cast<BackupTrigger>(trigger)); });
    }
    Outcome backUpBeforeDestructiveStep() override
    {
        return outcome([this] { return backups_->backUpBeforeDestructiveStep(); });
    }
    Outcome backUpBeforeMigration(const QString& path) override
    {
        // Capturing the path by reference works because outcome() calls the lambda before it
        // returns; a deferred call would need a copy.
        return outcome([this, &path] { return backups_->backUpBeforeMigration(path); });
    }
    void changesStored(LibraryDatabase& database) override
    {
        const Outcome result = outcome([this, &database] { return backups_->noteChangesStored(database); });
        // Success and skipped both end here. Each failure below is logged, but the notice is
        // posted only when the manager grants the claim.
        if (result.kind != Outcome::Kind::failed)
            return;
        qCWarning(Log::maintenance).noquote() << "The snapshot that follows the library failed:" << result.detail;
        // The next stored change tries again: a run of failures is told once, until a snapshot is taken.
        if (backups_->claimFailureNotice())
            Notices::post(Notice::Kind::writeFailed, "Notices.LibrarySnapshotFailed",
                          backups_->backupsFolder() + QStringLiteral(": ") + result.detail);
    }
    void databaseOpened(LibraryDatabase& database) override
    {
        // A merge that throws is logged and goes no further, so the library carries on with the
        // database it has just opened.
        try {
            backups_->noteDatabaseOpened(database);
        } catch (const std::exception& error) {
            qCWarning(Log::maintenance).noquote() << "Salvaged rows could not be merged:" << error.what();
        }
    }
    void libraryFileDamaged(const QString& damagedPath) override
    {
        try {
            backups_->noteLibraryDamaged(damagedPath);
        } catch (const std::exception& error) {
            qCWarning(Log::maintenance).noquote() << "The damaged library could not be salvaged:" << error.what();
            // Its rows are gone unless the user restores a backup.
            Notices::post(Notice::Kind::readFailed, "Notices.LibraryNotSalvaged",
                          damagedPath + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
    }

private:
    // Runs one backup call and translates its BackupResult into the library's Outcome. An
    // exception becomes a failed outcome with its text as detail, so callers have a single failure
    // path to check.
    template <class F>
    static Outcome outcome(F snapshot)
    {
        BackupResult result;
        try {
            result = snapshot();
        } catch (const std::exception& error) {
            // No backups folder: a removal that needs a backup is refused.
            return {Outcome::Kind::failed, QString::fromUtf8(error.what())};
        }
        switch (result.kind) {
        // The detail is the snapshot's file name on success, or an empty string when no entry came
        // back; for the other two kinds it is the reason.
        case BackupResult::Kind::success: return {Outcome::Kind::success, result.entry ? result.entry->filename : QString()};
        case BackupResult::Kind::skipped: return {Outcome::Kind::skipped, result.reason};
        case BackupResult::Kind::failed: return {Outcome::Kind::failed, result.reason};
        }
        // Reached only if kind holds a value outside the three enumerators, since each case above
        // returns.
        return {};
    }

    const std::shared_ptr<LibraryBackupManager> backups_;
};

// The library's view of the launch's validation: a failure is logged, never thrown into the library.
class HeldValidation final : public LibraryValidating {
public:
    explicit HeldValidation(std::shared_ptr<LibraryValidationManager> validation) : validation_(std::move(validation)) {}

    void updateExpectations(Library& library) override
    {
        try {
            validation_->updateExpectations(library);
        } catch (const std::exception& error) {
            qCWarning(Log::maintenance).noquote() << "The library's validation failed:" << error.what();
        }
    }
    Result validate(Library& library) override
    {
        // When the comparison throws, the library receives a default-constructed Result, so the
        // defaults of that type decide how the library reads a validation that could not run.
        try {
            return validation_->validate(library);
        } catch (const std::exception& error) {
            qCWarning(Log::maintenance).noquote() << "The library's validation failed:" << error.what();
            return {};
        }
    }

private:
    const std::shared_ptr<LibraryValidationManager> validation_;
};

} // namespace

void addLibraryNeighbours(LibraryNeighbourFactories& neighbours, const std::shared_ptr<LibraryBackupManager>& backups,
                          const std::shared_ptr<LibraryValidationManager>& validation)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The factories hold their own references to the managers, so they stay usable after the
    // caller drops its pointers. Each call makes a new wrapper, but the manager behind it is the
    // same.
    neighbours.backups = [backups] { return std::make_shared<HeldBackups>(backups); };
    neighbours.validation = [validation] { return std::make_shared<HeldValidation>(validation); };
    neighbours.updateHelper = [backups](Library& library, SystemLibraryUpdating& systemLibrary) -> std::shared_ptr<LibraryUpdateHelping> {
        LibraryUpdateHelper::Services services;
        services.extractor = std::make_shared<ConcurrentSongDataExtractor>();
        // The update helper gets its own wrapper over the shared manager, so its backups and the
        // library's go through the same bookkeeping.
        services.backups = std::make_shared<HeldBackups>(backups);
        return LibraryUpdateHelper::make(library, systemLibrary, std::move(services));
    };
}

std::function<void()> libraryFilesBeforeOpening(std::function<void()> onUnreadable)
{
    // The callback is moved into the returned function, which can therefore run later on the
    // database queue, long after this call has ended.
    return [onUnreadable = std::move(onUnreadable)] {
        bool unreadable = false;
        try {
            const QString path = LibraryDatabase::defaultPath();
            // Recovery comes before the readability check, so the check judges the file that
            // recovery leaves in place.
            LibraryBackupManager::recoverInterruptedRestore(path);
            // The flag is set only by a check that completes. If recovery or the check throws, it
            // stays false and the launch goes on to the import after the warning.
            unreadable = !SQLiteFiles::isReadableDatabase(path);
        } catch (const std::exception& error) {
            qCWarning(Log::maintenance).noquote() << "The library file could not be checked:" << error.what();
        }
        if (unreadable) {
            // Nothing is folded into a file that cannot be read.
            if (onUnreadable)
                VeskKitCore::onMainQueue(onUnreadable);
            return;
        }
        LegacyArchiveImporter::runAtLaunch();
    };
}

void requestLaunchSnapshot(std::shared_ptr<LibraryBackupManager> backups)
{
    // The task owns a reference to the manager, so it lives until the snapshot is finished even if
    // the caller releases its own.
    VeskKitCore::inBackground([backups = std::move(backups)] { takeLaunchSnapshot(*backups); });
}

BackupResult takeLaunchSnapshot(LibraryBackupManager& backups)
{
    TOLVA_ASSERT_OFF_MAIN_THREAD();
    BackupResult result;
    try {
        result = backups.createBackupIfNeeded(BackupTrigger::appLaunch);
    } catch (const std::exception& error) {
        // An exception is turned into an ordinary failed result, so the notice below and the
        // caller handle both kinds of failure alike.
        result = {BackupResult::Kind::failed, std::nullopt, QString::fromUtf8(error.what())};
    }
    // A snapshot that followed the library may have failed first, for the same cause: told once.
    if (result.kind == BackupResult::Kind::failed && backups.claimFailureNotice())
        Notices::post(Notice::Kind::writeFailed, "Notices.LaunchBackupFailed",
                      backups.backupsFolder() + QStringLiteral(": ") + result.reason);
    return result;
}

void handleAppDidBecomeActive(Library& library)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Does nothing when the library has no update helper or has one of another type.
    if (const auto helper = std::dynamic_pointer_cast<LibraryUpdateHelper>(library.neighbours().updateHelper))
        helper->handleAppDidBecomeActive();
}

} // namespace Tolva::MaintenanceLaunch
