#include "TolvaKernel/LibraryDatabase/ParallelRowPass.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <future>
#include <limits>
#include <memory>

namespace Tolva::ParallelRowPass {

namespace {

constexpr std::size_t rowsPerTask = 2'048;

// The batch from rowid `from` on, none once every row was read.
std::vector<Row> readBatch(SQLite::Statement& query, std::int64_t from, int columnCount, int batchRows)
{
    std::vector<Row> rows;
    rows.reserve(std::size_t(batchRows));
    query.reset();
    query.bind(1, static_cast<int64_t>(from));
    query.bind(2, batchRows);
    while (query.executeStep()) {
        Row row;
        row.rowid = query.getColumn(0).getInt64();
        row.columns.reserve(std::size_t(columnCount));
        for (int index = 1; index <= columnCount; ++index) {
            const SQLite::Column column = query.getColumn(index);
            if (column.isNull())
                row.columns.emplace_back();
            else
                row.columns.emplace_back(
                    std::string(static_cast<const char*>(column.getBlob()), std::size_t(column.getBytes())));
        }
        rows.push_back(std::move(row));
    }
    query.reset();
    return rows;
}

// Each row's value, computed on the CPU pool; waits for every task before it answers or throws, as the
// tasks read the batch.
std::vector<std::optional<std::string>> computeBatch(const std::vector<Row>& rows, const Compute& compute)
{
    std::vector<std::optional<std::string>> values(rows.size());
    // On one of the pool's own threads, waiting for the pool could wait for itself.
    if (VeskKitCore::cpuPool().isCurrent()) {
        std::transform(rows.begin(), rows.end(), values.begin(), compute);
        return values;
    }
    std::vector<std::future<void>> tasks;
    for (std::size_t first = 0; first < rows.size(); first += rowsPerTask) {
        const std::size_t last = std::min(rows.size(), first + rowsPerTask);
        auto task = std::make_shared<std::packaged_task<void()>>([&rows, &values, &compute, first, last] {
            for (std::size_t index = first; index < last; ++index)
                values[index] = compute(rows[index]);
        });
        tasks.push_back(task->get_future());
        VeskKitCore::cpuPool().async([task] { (*task)(); });
    }
    for (const std::future<void>& task : tasks)
        task.wait();
    for (std::future<void>& task : tasks)
        task.get();
    return values;
}

} // namespace

void run(SQLite::Database& db, const std::string& table, const std::string& columns, int columnCount,
         const Compute& compute, const Store& store, int batchRows)
{
    SQLite::Statement query(db, "SELECT rowid, " + columns + " FROM " + table
                                    + " WHERE rowid >= ?1 ORDER BY rowid LIMIT ?2");
    std::int64_t from = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        const std::vector<Row> rows = readBatch(query, from, columnCount, batchRows);
        if (rows.empty())
            return;
        const std::vector<std::optional<std::string>> values = computeBatch(rows, compute);
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (values[index])
                store(rows[index].rowid, *values[index]);
        }
        if (rows.back().rowid == std::numeric_limits<std::int64_t>::max())
            return;
        from = rows.back().rowid + 1;
    }
}

} // namespace Tolva::ParallelRowPass
