#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <string>

namespace TestSupport {

// A database of about 600 kB (500 rows of 1,000 random bytes) whose schema lies on its first pages.
inline bool writeFilledDatabase(const QString& path, const char* journalMode = "DELETE")
{
    sqlite3* handle = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &handle) != SQLITE_OK) {
        sqlite3_close(handle);
        return false;
    }
    const std::string script = std::string("PRAGMA journal_mode = ") + journalMode
                               + "; CREATE TABLE song(title TEXT, body BLOB);"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                 "INSERT INTO song SELECT 'Song ' || i, randomblob(1000) FROM n;";
    const bool written = sqlite3_exec(handle, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    return sqlite3_close(handle) == SQLITE_OK && written;
}

// Cuts the file in the middle of a page past its first ones: the schema still reads, the rows do not.
inline bool cutMidPage(const QString& path)
{
    QFile file(path);
    return file.resize(file.size() * 6 / 10 + 1000);
}

// Overwrites the middle fifth of the file, page by page: it keeps its size and its schema still reads,
// but a read of every page finds the overwritten ones.
inline bool overwriteMiddlePages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    constexpr qint64 pageSize = 4096;
    const qint64 pages = file.size() / pageSize;
    for (qint64 page = pages * 2 / 5; page < pages * 3 / 5; ++page) {
        if (page == 0 || !file.seek(page * pageSize) || file.write(QByteArray(pageSize, char(0xA5))) != pageSize)
            return false;
    }
    return pages >= 5;
}

} // namespace TestSupport
