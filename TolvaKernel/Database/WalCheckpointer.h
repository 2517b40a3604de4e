#pragma once

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Tolva {

// Copies a database's write-ahead log back into its file off the writing connection, so that a long
// run of large commits never waits inside a commit for a checkpoint. The writer checkpoints nothing
// itself (its automatic checkpoint is replaced by a hook that only counts the log's frames); a PASSIVE
// checkpoint runs on this object's own queue, through a connection of its own, as soon as the log holds
// `frameBound` frames, and otherwise once no commit came for `idleWait`. A PASSIVE checkpoint never
// blocks the writer or a reader: it copies what no reader still needs, and the writer starts the log
// over once everything was copied, cutting the file back to `logSizeLimitBytes`. A writer that commits
// back to back would never let a checkpoint catch up, so past `hardFrameBound` the writer's next
// transaction waits, before it begins, for a checkpoint that holds the writer's lock while it copies;
// that transaction then starts the log over.
//
// State: the counters and `running_` under `mutex_`; the connection under `connectionMutex_`, used only
// by the queue and by `stop`. The hook runs on the writer's thread inside its commit and only counts.
class WalCheckpointer : public std::enable_shared_from_this<WalCheckpointer> {
public:
    static constexpr int frameBound = 4096; // 16 MiB of 4 KiB pages
    static constexpr int hardFrameBound = 3 * frameBound;
    static constexpr std::int64_t logSizeLimitBytes = 64LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds idleWait{400};

    using Opener = std::function<std::unique_ptr<SQLite::Database>()>;
    // `writerLock`: the lock every write transaction of the writer takes, held by a checkpoint past the
    // hard bound.
    WalCheckpointer(Opener opener, std::mutex& writerLock);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Turns off the writer's own checkpoints and counts its commits from now on. The hook holds this
    // object by address: the writer closes before the object goes (the pool closes it first).
    void watch(SQLite::Database& writer);
    // No checkpoint runs after this returns (one running is waited for) until `start`. `leavingTheLog`:
    // the connection closes without copying the log into the file.
    void stop(bool leavingTheLog = false);
    // The writer's thread, before a write transaction and outside the writer's lock: past the hard
    // bound, waits for the checkpoint that copies the log.
    void waitBeforeWriting();
    void start();
    // How many checkpoints ran (tests).
    std::uint64_t completedCheckpoints() const;
    // Blocks until no checkpoint is waiting or running (tests).
    void waitUntilQuiet();

private:
    static int onCommit(void* self, sqlite3* connection, const char* database, int frames);
    void noteCommit(int frames);
    // On the queue: waits for the bound or for quiet, then checkpoints.
    void runWhenDue();
    void checkpoint(bool holdingTheWriter);

    const Opener opener_;
    std::mutex& writerLock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t commits_ = 0;
    int frames_ = 0;
    bool scheduled_ = false;
    bool stopped_ = false;
    std::uint64_t completed_ = 0;

    std::mutex connectionMutex_;
    std::unique_ptr<SQLite::Database> connection_;

    VeskKitCore::SerialQueue queue_;
};

} // namespace Tolva
