#include "Support/TemporaryHome.h"

#include "TolvaKernel/Database/DatabasePool.h"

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

INSTANTIATE_TEST_SUITE_P(File, DatabaseFilePoolTest, ::testing::Values(false));

} // namespace
