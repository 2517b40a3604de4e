#pragma once

#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Error.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace Tolva {

class WalCheckpointer;

enum class DatabasePoolErrorCode { closed, checkpointIncomplete, backupFailed };

class DatabasePoolError : public VeskKitCore::ErrorOf<DatabasePoolErrorCode> {
public:
    using ErrorOf::ErrorOf;
};

// SQLite connections for one database. A file is served in write-ahead-log mode by one writer
// connection, which serialises every write, and a few reader connections that read concurrently with
// it; an in-memory database is one connection that does both. Every connection is prepared alike
// (foreign keys, busy timeout, the caller's preparation such as SQL functions). The writer never
// checkpoints inside its commits: a WalCheckpointer copies the log into the file off it.
//
// A thread that is already inside a transaction of this pool runs nested work on the same connection:
// a nested read simply joins it, a nested write becomes a savepoint of an enclosing write, so that an
// operation may call another without deadlocking or reading around its own uncommitted changes.
class DatabasePool {
public:
    using Preparation = std::function<void(SQLite::Database&)>;

    static constexpr int busyTimeoutMilliseconds = 2000;
    static constexpr std::size_t defaultReaderCount = 4;

    // Opens (creating when missing) the file at `path` and switches it to write-ahead logging. Throws
    // SQLite::Exception when the file cannot be opened or is not a database.
    static std::shared_ptr<DatabasePool> openFile(const QString& path, Preparation preparation,
                                                  std::size_t readerCount = defaultReaderCount);
    static std::shared_ptr<DatabasePool> openInMemory(Preparation preparation);

    // Turns off SQLite's allocation statistics, which take one process-wide mutex around every
    // allocation of every connection; nothing here reads them or sets a heap limit. Takes effect only
    // before SQLite's first connection in the process: the program calls it before its threads start,
    // and the first connection of a pool calls it too.
    static void prepareSQLite();

    ~DatabasePool();
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    bool isInMemory() const { return inMemory_; }
    const QString& path() const { return path_; }
    bool isOpen() const;

    // One read transaction: `body(SQLite::Database&)` sees one consistent snapshot.
    template <class F>
    auto read(F&& body) -> std::invoke_result_t<F&, SQLite::Database&>;

    // One write transaction (BEGIN IMMEDIATE), rolled back when the body throws.
    template <class F>
    auto write(F&& body) -> std::invoke_result_t<F&, SQLite::Database&>;

    // The queue every write must run on once set (the library's database queue); debug and sanitizer
    // builds stop a write from anywhere else. None: any thread may write (tools, migrations, tests).
    void confineWritesTo(const VeskKitCore::SerialQueue* queue) noexcept { writerQueue_.store(queue); }

    // The writer connection, exclusively and outside any transaction (migrations, pragmas that SQLite
    // ignores inside a transaction).
    template <class F>
    auto withWriter(F&& body) -> std::invoke_result_t<F&, SQLite::Database&>;

    // Copies every page of the database into a new file at `destinationPath` with SQLite's online
    // backup, in one step. The copy is written beside the destination and renamed over it, so a failed
    // backup leaves no partial file behind. Throws SQLite::Exception or DatabasePoolError.
    void backupTo(const QString& destinationPath);

    // Copies the write-ahead log back into the database file, truncates the log, and closes every
    // connection. When the checkpoint cannot complete, nothing is closed and the error is thrown.
    void checkpointAndClose();

    // Waits for running work and closes every connection; later calls throw DatabasePoolError(closed).
    void close();
    // The file's checkpoints (tests); none for an in-memory database.
    WalCheckpointer* checkpointer() const { return checkpointer_.get(); }
    // As close, but the file and its log are left exactly as they are: no connection copies the log
    // back into the file as it closes (a file found damaged is kept as it was found).
    void abandon();

private:
    struct ActiveConnection;
    class ActiveScope;
    class ReaderLease;

    DatabasePool(QString path, bool inMemory, Preparation preparation, std::size_t readerCount);

    std::unique_ptr<SQLite::Database> openConnection(bool reader) const;
    void throwIfClosed() const;
    // Closing waits for running work, which would wait for ever on the caller's own transaction.
    void throwIfInsideTransaction() const;
    void closeConnections(bool leavingTheLog = false);
    // Before a write transaction: a log past its hard bound is copied first (WalCheckpointer).
    void waitForLogRoom();
    // checkpointAndClose with the checkpoints stopped.
    void truncateLogAndClose();
    SQLite::Database& writerConnection();
    // The connection this thread is already using inside a transaction of this pool, if any.
    ActiveConnection* activeConnection() const;

    std::unique_ptr<SQLite::Database> leaseReader();
    void returnReader(std::unique_ptr<SQLite::Database> connection);
    class Drain;
    // Called with both mutexes held once the readers are drained.
    void closeDrained(bool leavingTheLog = false);

    // Runs the body between `begin` and `commit`; on any throw runs `rollback` and rethrows.
    template <class F>
    static auto enclosed(SQLite::Database& db, const char* begin, const char* commit, const char* rollback, F& body)
        -> std::invoke_result_t<F&, SQLite::Database&>;
    template <class F>
    static auto inTransaction(SQLite::Database& db, const char* begin, F& body)
        -> std::invoke_result_t<F&, SQLite::Database&>;
    template <class F>
    static auto inSavepoint(SQLite::Database& db, F& body) -> std::invoke_result_t<F&, SQLite::Database&>;
    static void execute(SQLite::Database& db, const char* sql);
    static void rollbackQuietly(SQLite::Database& db, const char* sql);

    static thread_local ActiveConnection* activeTop_;

    const QString path_;
    const bool inMemory_;
    const Preparation preparation_;
    const std::size_t readerCount_;

    // Outlives the writer, whose commit hook points at it.
    std::shared_ptr<WalCheckpointer> checkpointer_;
    mutable std::mutex writerMutex_;
    std::unique_ptr<SQLite::Database> writer_;
    std::atomic<const VeskKitCore::SerialQueue*> writerQueue_{nullptr};

    mutable std::mutex readersMutex_;
    std::condition_variable readersChanged_;
    std::vector<std::unique_ptr<SQLite::Database>> idleReaders_;
    std::size_t leasedReaders_ = 0;
    std::size_t openedReaders_ = 0;
    std::size_t drainers_ = 0; // closes waiting for the readers; new leases wait while any does
    bool closed_ = false;
};

// The connection a thread is using inside a transaction of a pool; a stack per thread.
struct DatabasePool::ActiveConnection {
    const DatabasePool* pool;
    SQLite::Database* connection;
    bool writable;
    ActiveConnection* previous;
};

class DatabasePool::ActiveScope {
public:
    ActiveScope(const DatabasePool* pool, SQLite::Database* connection, bool writable);
    ~ActiveScope();
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;

private:
    ActiveConnection entry_;
};

class DatabasePool::ReaderLease {
public:
    explicit ReaderLease(DatabasePool& pool) : pool_(pool), connection_(pool.leaseReader()) {}
    ~ReaderLease() { pool_.returnReader(std::move(connection_)); }
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    SQLite::Database& connection() { return *connection_; }

private:
    DatabasePool& pool_;
    std::unique_ptr<SQLite::Database> connection_;
};

template <class F>
auto DatabasePool::enclosed(SQLite::Database& db, const char* begin, const char* commit, const char* rollback, F& body)
    -> std::invoke_result_t<F&, SQLite::Database&>
{
    execute(db, begin);
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, SQLite::Database&>>) {
            body(db);
            execute(db, commit);
        } else {
            auto result = body(db);
            execute(db, commit);
            return result;
        }
    } catch (...) {
        rollbackQuietly(db, rollback);
        throw;
    }
}

template <class F>
auto DatabasePool::inTransaction(SQLite::Database& db, const char* begin, F& body)
    -> std::invoke_result_t<F&, SQLite::Database&>
{
    return enclosed(db, begin, "COMMIT", "ROLLBACK", body);
}

template <class F>
auto DatabasePool::inSavepoint(SQLite::Database& db, F& body) -> std::invoke_result_t<F&, SQLite::Database&>
{
    return enclosed(db, "SAVEPOINT tolva_nested", "RELEASE tolva_nested",
                    "ROLLBACK TO tolva_nested; RELEASE tolva_nested", body);
}

template <class F>
auto DatabasePool::read(F&& body) -> std::invoke_result_t<F&, SQLite::Database&>
{
    if (ActiveConnection* active = activeConnection())
        return body(*active->connection);
    if (inMemory_) {
        std::lock_guard lock(writerMutex_);
        SQLite::Database& db = writerConnection();
        ActiveScope scope(this, &db, true);
        return inTransaction(db, "BEGIN DEFERRED", body);
    }
    throwIfClosed();
    ReaderLease lease(*this);
    ActiveScope scope(this, &lease.connection(), false);
    return inTransaction(lease.connection(), "BEGIN DEFERRED", body);
}

template <class F>
auto DatabasePool::write(F&& body) -> std::invoke_result_t<F&, SQLite::Database&>
{
    if (const VeskKitCore::SerialQueue* queue = writerQueue_.load())
        TOLVA_ASSERT_ON(*queue);
    if (ActiveConnection* active = activeConnection(); active && active->writable)
        return inSavepoint(*active->connection, body);
    waitForLogRoom();
    std::lock_guard lock(writerMutex_);
    SQLite::Database& db = writerConnection();
    ActiveScope scope(this, &db, true);
    return inTransaction(db, "BEGIN IMMEDIATE", body);
}

template <class F>
auto DatabasePool::withWriter(F&& body) -> std::invoke_result_t<F&, SQLite::Database&>
{
    if (const VeskKitCore::SerialQueue* queue = writerQueue_.load())
        TOLVA_ASSERT_ON(*queue);
    std::lock_guard lock(writerMutex_);
    SQLite::Database& db = writerConnection();
    ActiveScope scope(this, &db, true);
    return body(db);
}

} // namespace Tolva
