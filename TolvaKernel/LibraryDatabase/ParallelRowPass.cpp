#include "TolvaKernel/LibraryDatabase/ParallelRowPass.h"

#include "VeskKitCore/Dispatch/ConcurrentTasks.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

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

// One batch's rows and their values, computed on the CPU pool while the values of the batch before are
// stored. The tasks read the rows and write the values, so they are ended first (declared last).
class Batch {
public:
    Batch(std::vector<Row> rows, const Compute& compute) : rows_(std::move(rows)), values_(rows_.size())
    {
        for (std::size_t first = 0; first < rows_.size(); first += rowsPerTask) {
            const std::size_t last = std::min(rows_.size(), first + rowsPerTask);
            tasks_.add([this, &compute, first, last] {
                for (std::size_t index = first; index < last; ++index)
                    values_[index] = compute(rows_[index]);
            });
        }
    }

    const std::vector<Row>& rows() const { return rows_; }

    // The values, once every task is over; throws what a task threw.
    const std::vector<std::optional<std::string>>& values()
    {
        tasks_.wait();
        return values_;
    }

private:
    const std::vector<Row> rows_;
    std::vector<std::optional<std::string>> values_;
    VeskKitCore::ConcurrentTasks tasks_;
};

} // namespace

void run(SQLite::Database& db, const std::string& table, const std::string& columns, int columnCount,
         const Compute& compute, const Store& store, int batchRows, Rowids rowids)
{
    SQLite::Statement query(db, "SELECT rowid, " + columns + " FROM " + table
                                    + " WHERE rowid >= ?1 AND rowid <= ?3 ORDER BY rowid LIMIT ?2");
    query.bind(3, static_cast<int64_t>(rowids.last));
    auto batch = std::make_unique<Batch>(readBatch(query, rowids.first, columnCount, batchRows), compute);
    while (!batch->rows().empty()) {
        const std::vector<Row>& rows = batch->rows();
        const std::vector<std::optional<std::string>>& values = batch->values();
        // The next batch is read before this one is stored, and computed while it is.
        std::unique_ptr<Batch> next;
        if (rows.back().rowid < rowids.last)
            next = std::make_unique<Batch>(readBatch(query, rows.back().rowid + 1, columnCount, batchRows), compute);
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (values[index])
                store(rows[index].rowid, *values[index]);
        }
        if (!next)
            return;
        batch = std::move(next);
    }
}

} // namespace Tolva::ParallelRowPass
