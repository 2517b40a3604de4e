#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Tolva::ParallelRowPass {

// A row as the pass reads it: its rowid and the bytes of each column asked for, none for NULL.
struct Row {
    std::int64_t rowid = 0;
    std::vector<std::optional<std::string>> columns;
};

// What a row gives: a value to store, or none to leave the row as it is. Runs on the CPU pool's threads,
// several rows at once: it must only compute.
using Compute = std::function<std::optional<std::string>(const Row&)>;
// Stores one row's value on the connection the pass reads, on the calling thread.
using Store = std::function<void(std::int64_t rowid, const std::string& value)>;

// Rows read, computed and stored at a time: a few megabytes of texts.
inline constexpr int defaultBatchRows = 65'536;

// The rowids a pass goes over, both ends included.
struct Rowids {
    std::int64_t first = std::numeric_limits<std::int64_t>::min();
    std::int64_t last = std::numeric_limits<std::int64_t>::max();
};

// Goes over every row of `table` in `rowids`, in rowid order, in batches of `batchRows`: reads `columns` (a list of SQL expressions,
// `columnCount` of them) of a batch on `db`, computes the batch on the CPU pool, then stores its values
// in rowid order, while the next batch, read before, is computed. A read is over before any value is
// stored, so a store may write the table: the rows of the batch it stores, not those of a later one.
// Work that computes the same per-row values in SQL would run them one row after another on one core;
// on a library of a million songs that held up its first open by tens of seconds.
void run(SQLite::Database& db, const std::string& table, const std::string& columns, int columnCount,
         const Compute& compute, const Store& store, int batchRows = defaultBatchRows, Rowids rowids = {});

} // namespace Tolva::ParallelRowPass
