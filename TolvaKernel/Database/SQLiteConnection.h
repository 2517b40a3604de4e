#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace Tolva::SQLiteFiles {

// One plain SQLite connection of the maintenance tools, closed however the scope ends. Throws
// std::runtime_error when the file cannot be opened.
class Connection {
public:
    Connection(const QString& path, int flags)
    {
        const int result = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle_, flags, nullptr);
        if (result != SQLITE_OK) {
            const std::string message = handle_ ? sqlite3_errmsg(handle_) : "cannot open";
            sqlite3_close_v2(handle_);
            handle_ = nullptr;
            throw std::runtime_error(message);
        }
    }
    ~Connection() { sqlite3_close_v2(handle_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return handle_; }

    // Runs SQL text; throws std::runtime_error with SQLite's message when it fails.
    void exec(const QString& sql) const
    {
        char* error = nullptr;
        if (sqlite3_exec(handle_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "exec failed";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

private:
    sqlite3* handle_ = nullptr;
};

// One prepared statement; an unprepared one (a table or column missing) steps to nothing.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) { sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &handle_, nullptr); }
    ~Statement() { sqlite3_finalize(handle_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return handle_ != nullptr; }
    sqlite3_stmt* get() const { return handle_; }
    int step() const { return handle_ ? sqlite3_step(handle_) : SQLITE_ERROR; }
    void reset() const
    {
        sqlite3_reset(handle_);
        sqlite3_clear_bindings(handle_);
    }
    // Steps once and throws when the step fails.
    void run(sqlite3* db) const
    {
        const int result = step();
        reset();
        if (result != SQLITE_DONE && result != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    QString text(int column) const { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(handle_, column))); }

private:
    sqlite3_stmt* handle_ = nullptr;
};

} // namespace Tolva::SQLiteFiles
