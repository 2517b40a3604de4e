#pragma once

#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace Tolva {

// Row coding for the side-table records. A record names its table (`tableName`), its columns in table
// order (`columnNames`, the first `keyColumnCount` of them forming the primary key) and answers its
// fields in the same order from `fields()`. Values are bound positionally: parameter i+1 is column i,
// in both the insert and the update statement, so one binding serves either.
namespace RecordColumns {

// "INSERT INTO t (a, b, c) VALUES (?1, ?2, ?3)"
std::string insertStatement(const char* table, std::span<const char* const> columns);
// "UPDATE t SET b = ?2, c = ?3 WHERE a = ?1"
std::string updateStatement(const char* table, std::span<const char* const> columns, std::size_t keyCount);

template <class Record>
void bind(SQLite::Statement& statement, const Record& record)
{
    int index = 1;
    std::apply([&](const auto&... field) { (RowCoding::bind(statement, index++, field), ...); }, record.fields());
}

// Decodes the current row by column name with positions looked up beforehand.
template <class Record>
Record decode(const SQLite::Statement& row, const RowCoding::ColumnIndex& columns)
{
    Record record;
    std::size_t position = 0;
    std::apply(
        [&](auto&... field) {
            ((RowCoding::read(row, columns[Record::columnNames[position]], Record::columnNames[position], field), ++position),
             ...);
        },
        record.fields());
    return record;
}

// Every remaining row of the statement. Throws LibraryDatabaseError (decodingFailed) for a row whose
// required column is missing, NULL or unreadable.
template <class Record>
std::vector<Record> decodeAll(SQLite::Statement& statement)
{
    std::vector<Record> records;
    std::optional<RowCoding::ColumnIndex> columns;
    while (statement.executeStep()) {
        if (!columns)
            columns.emplace(statement);
        records.push_back(decode<Record>(statement, *columns));
    }
    return records;
}

// The first row of the statement, none when it yields no row.
template <class Record>
std::optional<Record> decodeFirst(SQLite::Statement& statement)
{
    if (!statement.executeStep())
        return std::nullopt;
    return decode<Record>(statement, RowCoding::ColumnIndex(statement));
}

} // namespace RecordColumns
} // namespace Tolva
