#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <QString>

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace Tolva {

// A statement read through SQLite's own interface, for listings that read a few columns of every
// song: SQLite::Column costs a shared pointer per read. Errors throw SQLite::Exception.
class DirectRows {
public:
    DirectRows(SQLite::Database& db, const std::string& sql, const std::vector<QString>& arguments = {})
        : db_(db.getHandle())
    {
        if (const int result = sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &statement_, nullptr))
            throw SQLite::Exception(db_, result);
        int index = 1;
        for (const QString& argument : arguments) {
            const QByteArray utf8 = argument.toUtf8();
            if (const int result = sqlite3_bind_text(statement_, index++, utf8.constData(), int(utf8.size()),
                                                     SQLITE_TRANSIENT))
                throw SQLite::Exception(db_, result);
        }
    }
    ~DirectRows() { sqlite3_finalize(statement_); }
    DirectRows(const DirectRows&) = delete;
    DirectRows& operator=(const DirectRows&) = delete;

    bool step()
    {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            throw SQLite::Exception(db_, result);
        return false;
    }
    // Readies the statement to run again with `value` bound to parameter `index`.
    void rerunWith(int index, qint64 value)
    {
        sqlite3_reset(statement_);
        if (const int result = sqlite3_bind_int64(statement_, index, value))
            throw SQLite::Exception(db_, result);
    }
    bool isNull(int index) const { return sqlite3_column_type(statement_, index) == SQLITE_NULL; }
    qint64 int64(int index) const { return sqlite3_column_int64(statement_, index); }
    sqlite3_stmt* handle() const { return statement_; }
    // The text or blob of a column without a copy; valid until the next step. Empty for NULL.
    std::string_view text(int index) const
    {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, index));
        return {data, std::size_t(sqlite3_column_bytes(statement_, index))};
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace Tolva
