#pragma once

#include <QString>

namespace Tolva {
class LibraryDatabase;
}

namespace Tolva {

// The backups of the maintenance subsystem, as removals ask for them before they proceed.
class LibraryBackingUp {
public:
    enum class Trigger { appLaunch, libraryUpdate, manual, preRestore };
    struct Outcome {
        enum class Kind { success, skipped, failed };
        Kind kind = Kind::failed;
        QString detail;
    };

    virtual ~LibraryBackingUp() = default;
    // Runs on the calling thread.
    virtual Outcome createBackupIfNeeded(Trigger trigger) = 0;
    // Right before a step that destroys rows (songs removed, files trashed): a snapshot unless the
    // newest one already holds every stored change. Runs on the calling thread.
    virtual Outcome backUpBeforeDestructiveStep() { return createBackupIfNeeded(Trigger::libraryUpdate); }
    // Right before the library file at `path` is migrated: a copy of it as it is. Database queue.
    virtual Outcome backUpBeforeMigration(const QString& path)
    {
        (void)path;
        return {Outcome::Kind::skipped, QStringLiteral("no backup service")};
    }
    // Changes were stored in `database`; called on the library's database queue, where a snapshot
    // that follows the library may be taken and rows salvaged from a damaged file merged in.
    virtual void changesStored(LibraryDatabase&) {}
    // The library opened `database`, on its database queue: rows salvaged before may merge in.
    virtual void databaseOpened(LibraryDatabase&) {}
    // The library file was found damaged and kept at `damagedPath`; called on the database queue
    // before a new file is made beside it.
    virtual void libraryFileDamaged(const QString& damagedPath) { (void)damagedPath; }
};

// Without a backup service every backup fails, so removals that need one refuse.
class UnavailableBackups final : public LibraryBackingUp {
public:
    Outcome createBackupIfNeeded(Trigger) override
    {
        return {Outcome::Kind::failed, QStringLiteral("no backup service")};
    }
};

} // namespace Tolva
