// Tests the pass that computes per-row values of a table on the CPU pool and stores them on its connection.
#include "TolvaKernel/LibraryDatabase/ParallelRowPass.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tolva;

namespace {

class ParallelRowPassTest : public ::testing::Test {
protected:
    ParallelRowPassTest()
    {
        db.exec("CREATE TABLE words (word TEXT, note TEXT)");
        // Rowids with gaps, at both ends of their range, and a NULL among the texts.
        db.exec("INSERT INTO words (rowid, word) VALUES (-9223372036854775808, 'first'), (-5, 'minus'), (1, NULL), "
                "(2, 'two'), (40, 'forty'), (41, 'forty-one'), (9223372036854775807, 'last')");
    }

    std::vector<std::string> notes()
    {
        std::vector<std::string> found;
        SQLite::Statement query(db, "SELECT COALESCE(note, '-') FROM words ORDER BY rowid");
        while (query.executeStep())
            found.push_back(query.getColumn(0).getString());
        return found;
    }

    SQLite::Database db{":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE};
};

// Every row is computed once, whatever the batch size, and the values are stored by the rowid they came
// from; a row given no value is left alone. The store writes the table the pass reads.
TEST_F(ParallelRowPassTest, StoresEachRowsValueInEveryBatchSize)
{
    for (const int batchRows : {1, 2, 3, 7, ParallelRowPass::defaultBatchRows}) {
        db.exec("UPDATE words SET note = NULL");
        SQLite::Statement store(db, "UPDATE words SET note = ?2 WHERE rowid = ?1");
        std::vector<std::int64_t> storedOrder;
        ParallelRowPass::run(
            db, "words", "word, length(word)", 2,
            [](const ParallelRowPass::Row& row) -> std::optional<std::string> {
                if (!row.columns[0])
                    return std::nullopt;
                return *row.columns[0] + "/" + *row.columns[1];
            },
            [&](std::int64_t rowid, const std::string& value) {
                storedOrder.push_back(rowid);
                store.reset();
                store.bind(1, static_cast<int64_t>(rowid));
                store.bind(2, value);
                store.exec();
            },
            batchRows);
        EXPECT_EQ(notes(),
                  (std::vector<std::string>{"first/5", "minus/5", "-", "two/3", "forty/5", "forty-one/9", "last/4"}))
            << batchRows;
        EXPECT_TRUE(std::is_sorted(storedOrder.begin(), storedOrder.end())) << batchRows;
    }
}

TEST_F(ParallelRowPassTest, AnEmptyTableStoresNothing)
{
    db.exec("DELETE FROM words");
    int stored = 0;
    ParallelRowPass::run(
        db, "words", "word", 1, [](const ParallelRowPass::Row&) { return std::optional<std::string>("x"); },
        [&](std::int64_t, const std::string&) { ++stored; });
    EXPECT_EQ(stored, 0);
}

// A failing computation reaches the caller, and nothing of its batch is stored.
TEST_F(ParallelRowPassTest, AFailedComputationReachesTheCallerBeforeItsBatchIsStored)
{
    std::vector<std::int64_t> stored;
    EXPECT_THROW(ParallelRowPass::run(
                     db, "words", "word", 1,
                     [](const ParallelRowPass::Row& row) -> std::optional<std::string> {
                         if (row.rowid == 40)
                             throw std::runtime_error("cannot compute");
                         return "x";
                     },
                     [&](std::int64_t rowid, const std::string&) { stored.push_back(rowid); }, 3),
                 std::runtime_error);
    EXPECT_EQ(stored, (std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min(), -5, 1}));
}

// Run from a thread of the CPU pool, the pass computes there instead of waiting for the pool's threads.
TEST_F(ParallelRowPassTest, RunsFromThePoolsOwnThread)
{
    std::vector<std::int64_t> stored;
    VeskKitCore::cpuPool().sync([&] {
        ParallelRowPass::run(
            db, "words", "word", 1, [](const ParallelRowPass::Row& row) { return row.columns[0]; },
            [&](std::int64_t rowid, const std::string&) { stored.push_back(rowid); }, 2);
    });
    EXPECT_EQ(stored.size(), 6u);
}

} // namespace
