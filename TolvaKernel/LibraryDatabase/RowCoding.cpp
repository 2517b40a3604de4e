/*
 * Converts between Qt values and SQLite columns for the database's statements. Binding turns each
 * type into its stored form; reading takes a column position, usually found through ColumnIndex,
 * where a negative position means the column is missing. The required readers check presence first
 * and throw, the optional ones answer nothing instead, and the read overloads pick one of these by
 * field type.
 */
#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabaseError.h"
#include "TolvaKernel/LibraryDatabase/StoredDate.h"

#include <cstring>

namespace Tolva::RowCoding {

namespace {

[[noreturn]] void failColumn(const char* column, const char* problem)
{
    throw LibraryDatabaseError(LibraryDatabaseErrorCode::decodingFailed, QStringLiteral("decoding a row"),
                               QStringLiteral("column %1 %2").arg(QString::fromUtf8(column), QString::fromUtf8(problem)));
}

bool isAbsent(const SQLite::Statement& row, int index)
{
    // The position is tested first, because SQLiteCpp throws its own error when asked about a
    // negative column.
    return index < 0 || row.isColumnNull(index);
}

void requirePresent(const SQLite::Statement& row, int index, const char* column)
{
    if (index < 0)
        failColumn(column, "is missing");
    if (row.isColumnNull(index))
        failColumn(column, "is NULL");
}

// Builds the text from the byte count and not up to a terminator, so embedded zero characters
// survive. The row must already be known to hold a value here.
QString columnText(const SQLite::Statement& row, int index)
{
    const SQLite::Column value = row.getColumn(index);
    return QString::fromUtf8(static_cast<const char*>(value.getBlob()), value.getBytes());
}

} // namespace

void bind(SQLite::Statement& statement, int index, const QString& value)
{
    // A null QString becomes empty text, not NULL; only an empty optional is bound as NULL.
    // SQLiteCpp copies the string, so the temporary may go.
    statement.bind(index, value.toStdString());
}

void bind(SQLite::Statement& statement, int index, qint64 value)
{
    statement.bind(index, static_cast<int64_t>(value));
}

void bind(SQLite::Statement& statement, int index, int value)
{
    statement.bind(index, static_cast<int32_t>(value));
}

void bind(SQLite::Statement& statement, int index, double value)
{
    statement.bind(index, value);
}

void bind(SQLite::Statement& statement, int index, bool value)
{
    statement.bind(index, static_cast<int32_t>(value ? 1 : 0));
}

// An invalid date is stored as NULL, so it reads back as absent through optionalDate but makes
// requiredDate throw.
void bind(SQLite::Statement& statement, int index, const QDateTime& value)
{
    if (value.isValid())
        bind(statement, index, StoredDate::text(value));
    else
        statement.bind(index);
}

ColumnIndex::ColumnIndex(const SQLite::Statement& statement)
{
    const int count = statement.getColumnCount();
    columns_.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        columns_.emplace_back(statement.getColumnName(index), index);
}

// Searches in column order with exact case, so when a join yields two columns of one name the
// leftmost is found.
int ColumnIndex::operator[](const char* column) const
{
    for (const auto& [name, index] : columns_) {
        if (name == column)
            return index;
    }
    return -1;
}

QString requiredText(const SQLite::Statement& row, int index, const char* column)
{
    requirePresent(row, index, column);
    return columnText(row, index);
}

// SQLite converts a value of another type and does not refuse it: the text "abc" reads as 0 and
// raises no error.
qint64 requiredInteger(const SQLite::Statement& row, int index, const char* column)
{
    requirePresent(row, index, column);
    return row.getColumn(index).getInt64();
}

double requiredReal(const SQLite::Statement& row, int index, const char* column)
{
    requirePresent(row, index, column);
    return row.getColumn(index).getDouble();
}

bool requiredBool(const SQLite::Statement& row, int index, const char* column)
{
    // Bound booleans are 0 or 1, but any other nonzero number also reads as true.
    return requiredInteger(row, index, column) != 0;
}

QDateTime requiredDate(const SQLite::Statement& row, int index, const char* column)
{
    requirePresent(row, index, column);
    const SQLite::Column value = row.getColumn(index);
    // The stored bytes are parsed directly, without building a QString for each date.
    const auto date = StoredDate::parse(static_cast<const char*>(value.getBlob()),
                                        static_cast<std::size_t>(value.getBytes()));
    if (!date)
        failColumn(column, "is not a stored date");
    return *date;
}

std::optional<QString> optionalText(const SQLite::Statement& row, int index)
{
    if (isAbsent(row, index))
        return std::nullopt;
    return columnText(row, index);
}

std::optional<qint64> optionalInteger(const SQLite::Statement& row, int index)
{
    if (isAbsent(row, index))
        return std::nullopt;
    return row.getColumn(index).getInt64();
}

std::optional<double> optionalReal(const SQLite::Statement& row, int index)
{
    if (isAbsent(row, index))
        return std::nullopt;
    return row.getColumn(index).getDouble();
}

// Only a missing column or NULL counts as absent. Text that is present but does not parse still
// throws, which is why this optional reader takes the column name.
std::optional<QDateTime> optionalDate(const SQLite::Statement& row, int index, const char* column)
{
    if (isAbsent(row, index))
        return std::nullopt;
    return requiredDate(row, index, column);
}

void read(const SQLite::Statement& row, int index, const char* column, QString& field)
{
    field = requiredText(row, index, column);
}

void read(const SQLite::Statement& row, int index, const char* column, qint64& field)
{
    field = requiredInteger(row, index, column);
}

void read(const SQLite::Statement& row, int index, const char* column, double& field)
{
    field = requiredReal(row, index, column);
}

void read(const SQLite::Statement& row, int index, const char* column, bool& field)
{
    field = requiredBool(row, index, column);
}

void read(const SQLite::Statement& row, int index, const char* column, QDateTime& field)
{
    field = requiredDate(row, index, column);
}

// The column name is ignored here because absence is no failure and there is nothing to report; it
// stays in the signature so that one call fits every field type.
void read(const SQLite::Statement& row, int index, const char*, std::optional<QString>& field)
{
    field = optionalText(row, index);
}

void read(const SQLite::Statement& row, int index, const char*, std::optional<qint64>& field)
{
    field = optionalInteger(row, index);
}

void read(const SQLite::Statement& row, int index, const char*, std::optional<double>& field)
{
    field = optionalReal(row, index);
}

void read(const SQLite::Statement& row, int index, const char* column, std::optional<QDateTime>& field)
{
    field = optionalDate(row, index, column);
}

// Runs the statement to its end and keeps row order and duplicates; with NULLs left out, the
// result can be shorter than the row count.
std::vector<QString> textColumn(SQLite::Statement& statement)
{
    std::vector<QString> values;
    while (statement.executeStep()) {
        if (!statement.isColumnNull(0))
            values.push_back(columnText(statement, 0));
    }
    return values;
}

} // namespace Tolva::RowCoding
