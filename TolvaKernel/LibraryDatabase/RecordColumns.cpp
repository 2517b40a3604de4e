/*
 * Assembles INSERT and UPDATE text from a table name and its column list. The names enter the SQL
 * unescaped, so they must be fixed identifiers.
 */
#include "TolvaKernel/LibraryDatabase/RecordColumns.h"

namespace Tolva::RecordColumns {

std::string insertStatement(const char* table, std::span<const char* const> columns)
{
    std::string names;
    std::string values;
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const char* separator = index == 0 ? "" : ", ";
        names.append(separator).append(columns[index]);
        values.append(separator).append("?").append(std::to_string(index + 1));
    }
    return "INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" + values + ")";
}

// Needs at least one key column and one other column, or the WHERE or SET part would be empty.
std::string updateStatement(const char* table, std::span<const char* const> columns, std::size_t keyCount)
{
    std::string assignments;
    std::string key;
    for (std::size_t index = 0; index < columns.size(); ++index) {
        // Numbered by column, not by place in the text: with key a, "b = ?2" precedes "a = ?1".
        const std::string term = std::string(columns[index]) + " = ?" + std::to_string(index + 1);
        if (index < keyCount)
            key += (key.empty() ? "" : " AND ") + term;
        else
            assignments += (assignments.empty() ? "" : ", ") + term;
    }
    return "UPDATE " + std::string(table) + " SET " + assignments + " WHERE " + key;
}

} // namespace Tolva::RecordColumns
