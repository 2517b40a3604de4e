#include "TolvaKernel/Database/DatabasePool.h"

#include "TolvaKernel/Database/WalCheckpointer.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QFile>

#include <cstdio>
#include <stdexcept>

namespace Tolva {

namespace {

QString partialPathFor(const QString& destinationPath)
{
    return destinationPath + QStringLiteral(".partial");
}

} // namespace

thread_local DatabasePool::ActiveConnection* DatabasePool::activeTop_ = nullptr;

DatabasePool::ActiveScope::ActiveScope(const DatabasePool* pool, SQLite::Database* connection, bool writable)
    : entry_{pool, connection, writable, activeTop_}
{
    activeTop_ = &entry_;
}

DatabasePool::ActiveScope::~ActiveScope()
{
    activeTop_ = entry_.previous;
}

DatabasePool::DatabasePool(QString path, bool inMemory, Preparation preparation, std::size_t readerCount)
    : path_(std::move(path)), inMemory_(inMemory), preparation_(std::move(preparation)),
      readerCount_(inMemory ? 0 : std::max<std::size_t>(readerCount, 1))
{
}

DatabasePool::~DatabasePool()
{
    closeConnections();
}

std::shared_ptr<DatabasePool> DatabasePool::openFile(const QString& path, Preparation preparation,
                                                     std::size_t readerCount)
{
    std::shared_ptr<DatabasePool> pool(new DatabasePool(path, false, std::move(preparation), readerCount));
    auto writer = pool->openConnection(false);
    // The first statement that reads the file is where SQLite notices a file that is not a database.
    execute(*writer, "PRAGMA journal_mode = WAL");
    execute(*writer, "SELECT count(*) FROM sqlite_master");
    pool->checkpointer_ = std::make_shared<WalCheckpointer>([raw = pool.get()] { return raw->openConnection(false); },
                                                            pool->writerMutex_);
    pool->checkpointer_->watch(*writer);
    pool->writer_ = std::move(writer);
    return pool;
}

std::shared_ptr<DatabasePool> DatabasePool::openInMemory(Preparation preparation)
{
    std::shared_ptr<DatabasePool> pool(new DatabasePool(QString(), true, std::move(preparation), 0));
    pool->writer_ = pool->openConnection(false);
    return pool;
}

void DatabasePool::prepareSQLite()
{
    static std::once_flag prepared;
    // Refused (and harmless) once SQLite has started.
    std::call_once(prepared, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

std::unique_ptr<SQLite::Database> DatabasePool::openConnection(bool reader) const
{
    prepareSQLite();
    const std::string filename = inMemory_ ? std::string(":memory:") : QFile::encodeName(path_).toStdString();
    auto db = std::make_unique<SQLite::Database>(filename, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
                                                 busyTimeoutMilliseconds);
    execute(*db, "PRAGMA foreign_keys = ON");
    // Statement journals of trigger-bearing writes otherwise go through temporary files on disk.
    execute(*db, "PRAGMA temp_store = MEMORY");
    if (!inMemory_)
        execute(*db, "PRAGMA synchronous = NORMAL");
    if (reader)
        execute(*db, "PRAGMA query_only = 1");
    // No connection maps the file: each map of it counts in full in the process's memory once a listing
    // has read it, so the writer and four readers held a large library five times over. A reader's
    // listings pass over whole tables, which the system's file cache serves as fast as a large cache
    // of each reader's own would; the writer keeps a larger one for the pages a long write changes.
    execute(*db, reader ? "PRAGMA cache_size = -2048" : "PRAGMA cache_size = -32768");
    execute(*db, "PRAGMA mmap_size = 0");
    if (preparation_)
        preparation_(*db);
    return db;
}

bool DatabasePool::isOpen() const
{
    std::lock_guard lock(readersMutex_);
    return !closed_;
}

void DatabasePool::throwIfClosed() const
{
    if (!isOpen())
        throw DatabasePoolError(DatabasePoolErrorCode::closed, QStringLiteral("the database is closed"));
}

SQLite::Database& DatabasePool::writerConnection()
{
    if (!writer_)
        throw DatabasePoolError(DatabasePoolErrorCode::closed, QStringLiteral("the database is closed"));
    return *writer_;
}

DatabasePool::ActiveConnection* DatabasePool::activeConnection() const
{
    for (ActiveConnection* entry = activeTop_; entry; entry = entry->previous) {
        if (entry->pool == this)
            return entry;
    }
    return nullptr;
}

std::unique_ptr<SQLite::Database> DatabasePool::leaseReader()
{
    std::unique_lock lock(readersMutex_);
    // While a checkpoint waits for the readers to come back, new reads wait for its outcome.
    readersChanged_.wait(lock, [&] {
        return closed_ || (drainers_ == 0 && (!idleReaders_.empty() || openedReaders_ < readerCount_));
    });
    if (closed_)
        throw DatabasePoolError(DatabasePoolErrorCode::closed, QStringLiteral("the database is closed"));
    if (!idleReaders_.empty()) {
        auto connection = std::move(idleReaders_.back());
        idleReaders_.pop_back();
        ++leasedReaders_;
        return connection;
    }
    ++openedReaders_;
    ++leasedReaders_;
    lock.unlock();
    try {
        return openConnection(true);
    } catch (...) {
        lock.lock();
        --openedReaders_;
        --leasedReaders_;
        readersChanged_.notify_all();
        throw;
    }
}

void DatabasePool::returnReader(std::unique_ptr<SQLite::Database> connection)
{
    std::lock_guard lock(readersMutex_);
    --leasedReaders_;
    if (connection)
        idleReaders_.push_back(std::move(connection));
    else
        --openedReaders_;
    readersChanged_.notify_all();
}

// Blocks new leases and waits until every reader is back, without the writer: a reader may need the
// writer before it gives its connection back (a write made inside a read), so a close that held the
// writer while waiting for the readers would wait for ever. Ends the blocking when it goes.
class DatabasePool::Drain {
public:
    explicit Drain(DatabasePool& pool) : pool_(pool)
    {
        std::unique_lock lock(pool_.readersMutex_);
        if (pool_.closed_)
            return;
        ++pool_.drainers_;
        active_ = true;
        pool_.readersChanged_.wait(lock, [&] { return pool_.leasedReaders_ == 0; });
    }
    ~Drain()
    {
        if (!active_)
            return;
        {
            std::lock_guard lock(pool_.readersMutex_);
            --pool_.drainers_;
        }
        pool_.readersChanged_.notify_all();
    }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;
    // False when the pool was already closed.
    bool active() const noexcept { return active_; }

private:
    DatabasePool& pool_;
    bool active_ = false;
};

void DatabasePool::waitForLogRoom()
{
    if (checkpointer_)
        checkpointer_->waitBeforeWriting();
}

void DatabasePool::throwIfInsideTransaction() const
{
    if (activeConnection())
        throw std::logic_error("a database cannot be closed from inside one of its own transactions");
}

void DatabasePool::checkpointAndClose()
{
    throwIfInsideTransaction();
    // Restarted when this close fails and the pool stays open.
    const bool wasOpen = isOpen();
    if (checkpointer_)
        checkpointer_->stop();
    try {
        truncateLogAndClose();
    } catch (...) {
        if (checkpointer_ && wasOpen && isOpen())
            checkpointer_->start();
        throw;
    }
}

void DatabasePool::truncateLogAndClose()
{
    const Drain drain(*this);
    if (!drain.active())
        throw DatabasePoolError(DatabasePoolErrorCode::closed, QStringLiteral("the database is closed"));
    std::lock_guard writerLock(writerMutex_);
    std::lock_guard lock(readersMutex_);
    if (closed_) // another close came first
        throw DatabasePoolError(DatabasePoolErrorCode::closed, QStringLiteral("the database is closed"));
    if (!inMemory_ && writer_) {
        int logFrames = 0;
        int checkpointedFrames = 0;
        const int result = sqlite3_wal_checkpoint_v2(writer_->getHandle(), "main", SQLITE_CHECKPOINT_TRUNCATE,
                                                     &logFrames, &checkpointedFrames);
        if (result != SQLITE_OK)
            throw SQLite::Exception(writer_->getHandle(), result);
    }
    closeDrained();
}

void DatabasePool::close()
{
    throwIfInsideTransaction();
    closeConnections();
}

void DatabasePool::abandon()
{
    throwIfInsideTransaction();
    closeConnections(true);
}

void DatabasePool::closeConnections(bool leavingTheLog)
{
    if (checkpointer_)
        checkpointer_->stop(leavingTheLog);
    const Drain drain(*this);
    if (!drain.active())
        return;
    std::lock_guard writerLock(writerMutex_);
    std::lock_guard lock(readersMutex_);
    if (!closed_)
        closeDrained(leavingTheLog);
}

void DatabasePool::closeDrained(bool leavingTheLog)
{
    if (leavingTheLog) {
        // The last connection to close would otherwise write the log into the file.
        for (const auto& reader : idleReaders_)
            sqlite3_db_config(reader->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (writer_)
            sqlite3_db_config(writer_->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    idleReaders_.clear();
    openedReaders_ = 0;
    writer_.reset();
    closed_ = true;
    readersChanged_.notify_all();
}

void DatabasePool::backupTo(const QString& destinationPath)
{
    const QString partialPath = partialPathFor(destinationPath);
    QFile::remove(partialPath);
    auto copy = [&](SQLite::Database& source) {
        SQLite::Database destination(QFile::encodeName(partialPath).toStdString(),
                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        {
            SQLite::Backup backup(destination, source);
            backup.executeStep(-1);
        }
        // The copy carries the source's log mode in its header; a backup is one self-contained file.
        destination.exec("PRAGMA journal_mode = DELETE");
    };
    try {
        if (inMemory_) {
            std::lock_guard lock(writerMutex_);
            copy(writerConnection());
        } else {
            throwIfClosed();
            ReaderLease lease(*this);
            copy(lease.connection());
        }
    } catch (...) {
        QFile::remove(partialPath);
        throw;
    }
    if (std::rename(QFile::encodeName(partialPath).constData(), QFile::encodeName(destinationPath).constData()) != 0) {
        QFile::remove(partialPath);
        throw DatabasePoolError(DatabasePoolErrorCode::backupFailed,
                                QStringLiteral("could not move the backup into place at %1").arg(destinationPath));
    }
}

void DatabasePool::execute(SQLite::Database& db, const char* sql)
{
    db.exec(sql);
}

void DatabasePool::rollbackQuietly(SQLite::Database& db, const char* sql)
{
    if (sqlite3_get_autocommit(db.getHandle()))
        return;
    // The original failure is what the caller needs to see; a failed rollback leaves SQLite's own
    // automatic rollback in charge.
    sqlite3_exec(db.getHandle(), sql, nullptr, nullptr, nullptr);
}

} // namespace Tolva
