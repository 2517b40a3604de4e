// The database pool: reads proceed beside a write, every write stays whole, a close waits for running work.
#include "Support/TemporaryHome.h"

#include "TolvaKernel/Database/DatabasePool.h"
#include "TolvaKernel/Database/WalCheckpointer.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace Tolva;

namespace {

class DatabasePoolTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        pool = GetParam() ? DatabasePool::openInMemory({})
                          : DatabasePool::openFile(home.path() + QStringLiteral("/pool.sqlite"), {});
        pool->write([](SQLite::Database& db) { db.exec("CREATE TABLE items (value INTEGER)"); });
    }

    qint64 count()
    {
        return pool->read([](SQLite::Database& db) { return db.execAndGet("SELECT count(*) FROM items").getInt64(); });
    }

    TestSupport::TemporaryHome home;
    std::shared_ptr<DatabasePool> pool;
};

TEST_P(DatabasePoolTest, NestedWorkRunsOnTheSameConnection)
{
    pool->write([&](SQLite::Database& db) {
        db.exec("INSERT INTO items VALUES (1)");
        // A read inside the write sees the write's own rows.
        EXPECT_EQ(count(), 1);
        // A failing nested write is undone alone; the enclosing write goes on.
        EXPECT_THROW(pool->write([](SQLite::Database& inner) {
            inner.exec("INSERT INTO items VALUES (2)");
            throw std::runtime_error("inner failure");
        }),
                     std::runtime_error);
        pool->write([](SQLite::Database& inner) { inner.exec("INSERT INTO items VALUES (3)"); });
    });
    EXPECT_EQ(pool->read([](SQLite::Database& db) { return db.execAndGet("SELECT group_concat(value) FROM items").getString(); }),
              "1,3");
}

TEST_P(DatabasePoolTest, CloseWaitsForRunningWorkAndRefusesLaterCalls)
{
    std::promise<void> started;
    std::atomic<bool> finished = false;
    std::thread reader([&] {
        pool->read([&](SQLite::Database&) {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
        });
    });
    started.get_future().wait();
    pool->close();
    EXPECT_TRUE(finished);
    reader.join();
    EXPECT_FALSE(pool->isOpen());
    try {
        count();
        FAIL() << "read after close";
    } catch (const DatabasePoolError& error) {
        EXPECT_EQ(error.code(), DatabasePoolErrorCode::closed);
    }
    EXPECT_THROW(pool->write([](SQLite::Database&) {}), DatabasePoolError);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, DatabasePoolTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InMemory" : "File"; });

class DatabaseFilePoolTest : public DatabasePoolTest {};

// Write-ahead logging: a read neither waits for an open write nor sees its uncommitted rows.
TEST_P(DatabaseFilePoolTest, ReadsProceedWhileAWriteIsOpen)
{
    std::promise<void> written;
    std::promise<void> readDone;
    std::thread writer([&] {
        pool->write([&](SQLite::Database& db) {
            db.exec("INSERT INTO items VALUES (1)");
            written.set_value();
            readDone.get_future().wait();
        });
    });
    written.get_future().wait();
    EXPECT_EQ(count(), 0);
    readDone.set_value();
    writer.join();
    EXPECT_EQ(count(), 1);
}

TEST_P(DatabaseFilePoolTest, ConcurrentReadersAndWritersKeepEveryWriteWhole)
{
    constexpr int writers = 4;
    constexpr int writesEach = 40;
    std::atomic<bool> writing = true;
    std::atomic<int> tornReads = 0;
    std::atomic<int> reads = 0;
    std::vector<std::thread> threads;
    for (int index = 0; index < 4; ++index) {
        threads.emplace_back([&] {
            while (writing) {
                // Each write adds two rows; a reader that sees an odd count saw half a write.
                if (count() % 2 != 0)
                    ++tornReads;
                ++reads;
            }
        });
    }
    std::vector<std::thread> writerThreads;
    for (int index = 0; index < writers; ++index) {
        writerThreads.emplace_back([&] {
            for (int write = 0; write < writesEach; ++write) {
                pool->write([](SQLite::Database& db) {
                    db.exec("INSERT INTO items VALUES (1)");
                    db.exec("INSERT INTO items VALUES (2)");
                });
            }
        });
    }
    for (auto& thread : writerThreads)
        thread.join();
    writing = false;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(count(), 2 * writers * writesEach);
    EXPECT_EQ(tornReads, 0);
    EXPECT_GT(reads, 0);
}

TEST_P(DatabaseFilePoolTest, ReaderConnectionsRefuseWrites)
{
    EXPECT_THROW(pool->read([](SQLite::Database& db) { db.exec("INSERT INTO items VALUES (1)"); }), SQLite::Exception);
    EXPECT_EQ(count(), 0);
}

// A map of the file would count in full in the process's memory once per connection that read it.
TEST_P(DatabaseFilePoolTest, NoConnectionMapsTheFile)
{
    const auto mapped = [](SQLite::Database& db) { return db.execAndGet("PRAGMA mmap_size").getInt64(); };
    EXPECT_EQ(pool->write(mapped), 0);
    EXPECT_EQ(pool->read(mapped), 0);
}

// A read that writes before it ends holds its reader while it waits for the writer; a close waiting
// for the readers must not hold the writer meanwhile.
TEST_P(DatabaseFilePoolTest, AWriteInsideAReadFinishesWhileACloseWaitsForTheReaders)
{
    using Closing = void (DatabasePool::*)();
    const std::pair<const char*, Closing> closings[] = {{"checkpointAndClose", &DatabasePool::checkpointAndClose},
                                                        {"close", &DatabasePool::close},
                                                        {"abandon", &DatabasePool::abandon}};
    for (const auto& [name, closeCall] : closings) {
        SCOPED_TRACE(name);
        const QString path = home.path() + QStringLiteral("/%1.sqlite").arg(QString::fromLatin1(name));
        auto closed = DatabasePool::openFile(path, {});
        closed->write([](SQLite::Database& db) { db.exec("CREATE TABLE items (value INTEGER)"); });
        auto leased = std::make_shared<std::promise<void>>();
        auto reading = std::async(std::launch::async, [closed, leased] {
            closed->read([&](SQLite::Database&) {
                leased->set_value();
                // Gives the close time to start waiting for this reader.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                closed->write([](SQLite::Database& db) { db.exec("INSERT INTO items VALUES (7)"); });
            });
        });
        leased->get_future().wait();
        auto closing = std::async(std::launch::async, [closed, closeCall = closeCall] { ((*closed).*closeCall)(); });
        const auto limit = std::chrono::seconds(20);
        if (reading.wait_for(limit) != std::future_status::ready || closing.wait_for(limit) != std::future_status::ready) {
            // Deadlocked threads never end: their futures are left alive so that the test reports
            // instead of waiting in their destructors.
            new std::future<void>(std::move(reading));
            new std::future<void>(std::move(closing));
            FAIL() << "the write inside the read and the close wait for each other";
        }
        EXPECT_NO_THROW(reading.get());
        EXPECT_NO_THROW(closing.get());
        EXPECT_FALSE(closed->isOpen());
        auto reopened = DatabasePool::openFile(path, {});
        EXPECT_EQ(reopened->read([](SQLite::Database& db) { return db.execAndGet("SELECT count(*) FROM items").getInt64(); }), 1);
    }
}

// A pool abandoned leaves the file and its log exactly as they were: the rows written since the last
// checkpoint stay in the log, where the next opening reads them. A pool closed writes the log into the
// file as its last connection closes.
TEST_P(DatabaseFilePoolTest, AnAbandonedPoolLeavesTheFileAndItsLogAsTheyWere)
{
    using Closing = void (DatabasePool::*)();
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    struct Case {
        const char* name;
        Closing closing;
        bool keepsTheFile;
    };
    const Case cases[] = {{"abandon", &DatabasePool::abandon, true}, {"close", &DatabasePool::close, false}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QString path = home.path() + QStringLiteral("/%1.sqlite").arg(QString::fromLatin1(each.name));
        auto closing = DatabasePool::openFile(path, {});
        closing->write([](SQLite::Database& db) { db.exec("CREATE TABLE items (value INTEGER); INSERT INTO items VALUES (5)"); });
        closing->read([](SQLite::Database& db) { db.execAndGet("SELECT count(*) FROM items"); });
        const QByteArray before = bytesOf(path);
        ((*closing).*each.closing)();
        EXPECT_FALSE(closing->isOpen());
        EXPECT_EQ(bytesOf(path) == before, each.keepsTheFile);
        EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size() > 0, each.keepsTheFile);
        auto reopened = DatabasePool::openFile(path, {});
        EXPECT_EQ(reopened->read([](SQLite::Database& db) { return db.execAndGet("SELECT count(*) FROM items").getInt64(); }), 1);
    }
}

// The writer never checkpoints inside its commit, yet the log stays bounded: checkpoints run off the
// writer while large transactions follow one another, and once the writes go quiet the log is copied
// into the file whole.
TEST_P(DatabaseFilePoolTest, TheLogStaysBoundedAcrossLargeTransactionsAndIsCopiedOnceWritesGoQuiet)
{
    const QString logPath = home.path() + QStringLiteral("/pool.sqlite-wal");
    pool->write([](SQLite::Database& db) { db.exec("CREATE TABLE blobs (payload BLOB)"); });
    // Each transaction writes about 4 MiB: forty of them without any checkpoint would leave a log of
    // some 160 MiB.
    constexpr int transactions = 40;
    constexpr qint64 writtenBytes = transactions * 1000LL * 4096;
    qint64 largestLog = 0;
    for (int index = 0; index < transactions; ++index) {
        pool->write([](SQLite::Database& db) {
            db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                    "INSERT INTO blobs SELECT randomblob(4096) FROM n");
        });
        largestLog = std::max(largestLog, QFileInfo(logPath).size());
    }
    const WalCheckpointer* checkpointer = pool->checkpointer();
    ASSERT_NE(checkpointer, nullptr);
    pool->checkpointer()->waitUntilQuiet();
    EXPECT_GT(checkpointer->completedCheckpoints(), 0u);
    // The log may grow by the transactions that commit while a checkpoint copies, but never holds
    // most of what was written; the next write after the quiet checkpoint starts it over, cut back.
    EXPECT_LT(largestLog, writtenBytes / 2);
    pool->write([](SQLite::Database& db) { db.exec("INSERT INTO items VALUES (1)"); });
    EXPECT_LE(QFileInfo(logPath).size(), WalCheckpointer::logSizeLimitBytes);
    EXPECT_EQ(pool->read([](SQLite::Database& db) { return db.execAndGet("SELECT count(*) FROM blobs").getInt64(); }),
              transactions * 1000);
    // Quiet: everything is in the file, so a connection that reads only the file sees every row.
    const QString copyPath = home.path() + QStringLiteral("/file-only.sqlite");
    ASSERT_TRUE(QFile::copy(home.path() + QStringLiteral("/pool.sqlite"), copyPath));
    SQLite::Database fileOnly(QFile::encodeName(copyPath).toStdString(), SQLite::OPEN_READWRITE);
    EXPECT_EQ(fileOnly.execAndGet("SELECT count(*) FROM blobs").getInt64(), transactions * 1000);
}

// A reader that holds its snapshot while checkpoints run keeps seeing that snapshot, and never half a
// write; the log grows past the bound meanwhile rather than losing what the reader reads.
TEST_P(DatabaseFilePoolTest, AReaderDuringCheckpointsSeesOneConsistentSnapshot)
{
    pool->write([](SQLite::Database& db) { db.exec("CREATE TABLE pairs (value INTEGER); INSERT INTO pairs VALUES (1), (-1)"); });
    std::promise<void> reading;
    std::promise<void> written;
    auto reader = std::async(std::launch::async, [&] {
        return pool->read([&](SQLite::Database& db) {
            const auto sum = [&] { return db.execAndGet("SELECT count(*) * 1000 + sum(value) FROM pairs").getInt64(); };
            const std::int64_t before = sum();
            reading.set_value();
            written.get_future().wait();
            return std::pair(before, sum());
        });
    });
    reading.get_future().wait();
    for (int index = 0; index < 40; ++index)
        pool->write([](SQLite::Database& db) {
            db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                    "INSERT INTO pairs SELECT value FROM (SELECT 1 AS value UNION ALL SELECT -1) CROSS JOIN n");
        });
    pool->checkpointer()->waitUntilQuiet();
    written.set_value();
    const auto [before, after] = reader.get();
    EXPECT_EQ(before, 2000);
    EXPECT_EQ(after, before);
    // Every write is whole after the checkpoints, read afresh.
    EXPECT_EQ(pool->read([](SQLite::Database& db) { return db.execAndGet("SELECT sum(value) FROM pairs").getInt64(); }), 0);
    EXPECT_EQ(pool->read([](SQLite::Database& db) { return db.execAndGet("SELECT count(*) FROM pairs").getInt64(); }),
              2 + 40 * 4000);
}

INSTANTIATE_TEST_SUITE_P(File, DatabaseFilePoolTest, ::testing::Values(false));

} // namespace
