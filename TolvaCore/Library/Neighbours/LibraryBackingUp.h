#pragma once

#include <QString>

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
