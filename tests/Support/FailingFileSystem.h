#pragma once

#include <QString>

#include <sqlite3.h>

#include <atomic>
#include <string>

namespace TestSupport {

// A SQLite file layer over the default one that fails one chosen write or sync, as a full disk or a
// failing device would. While it lives it is SQLite's default layer, so only connections opened after
// it was made pass through it; close them before it goes. Only files whose path contains `pathPart`
// are watched; armed, it fails their Nth write (or sync) counted from the arming, and nothing else.
//
// Threads: arming and reading are safe from any thread; SQLite's connections may use it on theirs.
class FailingFileSystem {
public:
    enum class Operation { write, sync };

    explicit FailingFileSystem(const QString& pathPart);
    ~FailingFileSystem();
    FailingFileSystem(const FailingFileSystem&) = delete;
    FailingFileSystem& operator=(const FailingFileSystem&) = delete;

    void arm(Operation operation, int nth);
    void disarm();
    // Whether the armed failure was handed out.
    bool fired() const { return fired_.load(); }
    // Operations of the armed kind on matching files since the arming.
    int seen() const { return seen_.load(); }

    // For the file layer's callbacks.
    struct File;
    bool matches(const char* path) const;
    int failureFor(Operation operation);
    sqlite3_vfs* below() const { return below_; }

private:
    sqlite3_vfs vfs_{};
    sqlite3_vfs* below_ = nullptr;
    const std::string pathPart_;
    std::atomic<bool> armed_{false};
    std::atomic<Operation> operation_{Operation::write};
    std::atomic<int> nth_{0};
    std::atomic<int> seen_{0};
    std::atomic<bool> fired_{false};
};

} // namespace TestSupport
