#include "TolvaKernel/Database/WalCheckpointer.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <sqlite3.h>

#include <string>

namespace Tolva {

WalCheckpointer::WalCheckpointer(Opener opener, std::mutex& writerLock)
    : opener_(std::move(opener)), writerLock_(writerLock), queue_(QStringLiteral("tolva.database.checkpoints"))
{
}

WalCheckpointer::~WalCheckpointer() = default;

void WalCheckpointer::watch(SQLite::Database& writer)
{
    writer.exec("PRAGMA journal_size_limit = " + std::to_string(logSizeLimitBytes));
    // Replaces the automatic checkpoint, which SQLite runs through this same hook inside the commit.
    sqlite3_wal_hook(writer.getHandle(), &WalCheckpointer::onCommit, this);
}

int WalCheckpointer::onCommit(void* self, sqlite3*, const char*, int frames)
{
    static_cast<WalCheckpointer*>(self)->noteCommit(frames);
    return SQLITE_OK;
}

void WalCheckpointer::noteCommit(int frames)
{
    std::lock_guard lock(mutex_);
    ++commits_;
    frames_ = frames;
    changed_.notify_all();
    if (stopped_ || scheduled_)
        return;
    scheduled_ = true;
    queue_.async([self = shared_from_this()] { self->runWhenDue(); });
}

void WalCheckpointer::runWhenDue()
{
    bool holdingTheWriter = false;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopped_) {
                scheduled_ = false;
                changed_.notify_all();
                return;
            }
            if (frames_ >= frameBound)
                break;
            const std::uint64_t seen = commits_;
            if (!changed_.wait_for(lock, idleWait, [&] { return stopped_ || commits_ != seen; }))
                break; // quiet
        }
        holdingTheWriter = frames_ >= hardFrameBound;
        // Commits from now on schedule the next checkpoint.
        scheduled_ = false;
        frames_ = 0;
    }
    checkpoint(holdingTheWriter);
    std::lock_guard lock(mutex_);
    ++completed_;
    changed_.notify_all();
}

void WalCheckpointer::checkpoint(bool holdingTheWriter)
{
    std::lock_guard connectionLock(connectionMutex_);
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
    }
    // Taken after the counters' lock is let go: the writer's commit hook takes that one under this.
    std::unique_lock writerPause(writerLock_, std::defer_lock);
    if (holdingTheWriter)
        writerPause.lock();
    try {
        if (!connection_)
            connection_ = opener_();
        int logFrames = 0;
        int copiedFrames = 0;
        const int result = sqlite3_wal_checkpoint_v2(connection_->getHandle(), "main", SQLITE_CHECKPOINT_PASSIVE,
                                                     &logFrames, &copiedFrames);
        // Busy: another checkpoint (a closing one) runs; the next commit asks again.
        if (result != SQLITE_OK && result != SQLITE_BUSY)
            qCWarning(Log::database).noquote() << "A checkpoint of the database's log failed:"
                                               << sqlite3_errstr(result);
    } catch (const std::exception& error) {
        qCWarning(Log::database).noquote() << "The database's checkpoint connection could not open:" << error.what();
    }
}

void WalCheckpointer::stop(bool leavingTheLog)
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    std::lock_guard connectionLock(connectionMutex_);
    if (connection_ && leavingTheLog)
        sqlite3_db_config(connection_->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    connection_.reset();
}

void WalCheckpointer::waitBeforeWriting()
{
    std::unique_lock lock(mutex_);
    // Woken as the checkpoint ends (or stops); one that has cleared the count holds the writer's lock,
    // which the write waits for in turn.
    changed_.wait(lock, [&] { return stopped_ || frames_ < hardFrameBound; });
}

void WalCheckpointer::start()
{
    std::lock_guard lock(mutex_);
    stopped_ = false;
}

std::uint64_t WalCheckpointer::completedCheckpoints() const
{
    std::lock_guard lock(mutex_);
    return completed_;
}

void WalCheckpointer::waitUntilQuiet()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !scheduled_; });
    lock.unlock();
    queue_.drain();
}

} // namespace Tolva
