#pragma once

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tolva {

// Binding values into statements and reading them out of rows, in the library database's storage
// forms: text as UTF-8, booleans as 0 or 1, dates as stored date text, absent values as NULL.
namespace RowCoding {

void bind(SQLite::Statement& statement, int index, const QString& value);
void bind(SQLite::Statement& statement, int index, qint64 value);
void bind(SQLite::Statement& statement, int index, int value);
void bind(SQLite::Statement& statement, int index, double value);
void bind(SQLite::Statement& statement, int index, bool value);
void bind(SQLite::Statement& statement, int index, const QDateTime& value);

template <class T>
void bind(SQLite::Statement& statement, int index, const std::optional<T>& value)
{
    if (value)
        bind(statement, index, *value);
    else
        statement.bind(index);
}

// Binds the value to the parameter ":column" when the statement has one; answers whether it did.
template <class T>
bool bindNamed(SQLite::Statement& statement, const char* column, const T& value)
{
    const int index = statement.getIndex((std::string(":") + column).c_str());
    if (index <= 0)
        return false;
    bind(statement, index, value);
    return true;
}

// The positions of a statement's result columns by name, looked up once per statement.
class ColumnIndex {
public:
    explicit ColumnIndex(const SQLite::Statement& statement);
    // -1 when the statement has no such column.
    int operator[](const char* column) const;

private:
    std::vector<std::pair<std::string, int>> columns_;
};

// Readers of one column of the current row. The `required` forms throw LibraryDatabaseError
// (decodingFailed) naming the column when it is missing, NULL or unreadable; the optional forms read a
// missing column or NULL as absent.
QString requiredText(const SQLite::Statement& row, int index, const char* column);
qint64 requiredInteger(const SQLite::Statement& row, int index, const char* column);
double requiredReal(const SQLite::Statement& row, int index, const char* column);
bool requiredBool(const SQLite::Statement& row, int index, const char* column);
QDateTime requiredDate(const SQLite::Statement& row, int index, const char* column);

std::optional<QString> optionalText(const SQLite::Statement& row, int index);
std::optional<qint64> optionalInteger(const SQLite::Statement& row, int index);
std::optional<double> optionalReal(const SQLite::Statement& row, int index);
std::optional<QDateTime> optionalDate(const SQLite::Statement& row, int index, const char* column);

// The same readers chosen by the field's type, for records that read their fields in a loop.
void read(const SQLite::Statement& row, int index, const char* column, QString& field);
void read(const SQLite::Statement& row, int index, const char* column, qint64& field);
void read(const SQLite::Statement& row, int index, const char* column, double& field);
void read(const SQLite::Statement& row, int index, const char* column, bool& field);
void read(const SQLite::Statement& row, int index, const char* column, QDateTime& field);
void read(const SQLite::Statement& row, int index, const char* column, std::optional<QString>& field);
void read(const SQLite::Statement& row, int index, const char* column, std::optional<qint64>& field);
void read(const SQLite::Statement& row, int index, const char* column, std::optional<double>& field);
void read(const SQLite::Statement& row, int index, const char* column, std::optional<QDateTime>& field);

// The first column of every row as text (NULLs skipped), the common shape of identifier lists.
std::vector<QString> textColumn(SQLite::Statement& statement);

} // namespace RowCoding
} // namespace Tolva
