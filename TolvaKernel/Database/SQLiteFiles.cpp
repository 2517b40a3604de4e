/*
 * Counts, copies, checks and moves aside SQLite files through short-lived connections of its own.
 * Health checks go through examine, which runs a few statements with ask, while healthOf reduces
 * SQLite's result codes to sound, damaged or unavailable. snapshotReadOnly and setAside rename
 * files and then call syncFileAndFolder, so the new name is flushed to disk as well as the
 * contents. The counting and checking functions report failure in their result, whereas copying
 * and moving throw.
 */
#include "TolvaKernel/Database/SQLiteFiles.h"

#include "TolvaKernel/Database/SQLiteConnection.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace Tolva::SQLiteFiles {

LibraryCounts libraryCounts(const QString& path)
{
    LibraryCounts counts;
    try {
        const Connection db(path, SQLITE_OPEN_READONLY);
        // A query that cannot be prepared, such as one on a missing table, counts as 0 and leaves
        // the other counts unaffected. A file that cannot be opened leaves all of them at their
        // defaults.
        const auto number = [&](const char* sql) -> qint64 {
            const Statement statement(db.get(), QString::fromUtf8(sql));
            return statement.step() == SQLITE_ROW ? sqlite3_column_int64(statement.get(), 0) : 0;
        };
        counts.songs = number("SELECT count(*) FROM songs");
        counts.favorites = number("SELECT count(*) FROM user_metadata WHERE is_favorite = 1");
        counts.plays = number("SELECT coalesce(sum(play_count), 0) FROM user_metadata");
    } catch (const std::exception&) {
    }
    return counts;
}

void snapshotReadOnly(const QString& source, const QString& destination)
{
    const QString partial = destination + QStringLiteral(".partial");
    // An interrupted copy may have left this file behind; the backup should start from an empty
    // one.
    QFile::remove(partial);
    try {
        Connection from(source, SQLITE_OPEN_READONLY);
        {
            // The inner scope closes this connection before the file is synced and renamed, so
            // SQLite writes nothing to it after the flush.
            Connection to(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
            if (!backup)
                throw std::runtime_error(sqlite3_errmsg(to.get()));
            // -1 copies all remaining pages in one call, and only SQLITE_DONE means the copy is
            // complete. The backup is finished before the result is tested, so a throw does not
            // leak it.
            const int step = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (step != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errstr(step));
            // The copied header carries the source's journal mode; leaving write-ahead logging
            // lets the snapshot stand as a single file.
            sqlite3_exec(to.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        }
        syncFileAndFolder(partial);
        // The partial file lies in the destination's folder, so the rename stays on one file
        // system and replaces an older snapshot in one step.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0)
            throw std::runtime_error("could not move the snapshot into place");
        syncFileAndFolder(destination);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

bool passesQuickCheck(const QString& path)
{
    return examine(path, Examination::thorough) == FileHealth::sound;
}

namespace {

FileHealth healthOf(int code)
{
    // Extended codes keep the primary code in their low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
    // Codes such as busy or an I/O error do not prove damage, so they fall to unavailable.
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return FileHealth::sound;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FileHealth::damaged;
    default:
        return FileHealth::unavailable;
    }
}

// The health of the file as one statement finds it; with `answersOk` its first row must read "ok".
FileHealth ask(sqlite3* handle, const char* sql, bool answersOk)
{
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (prepared != SQLITE_OK)
        return healthOf(prepared);
    const int stepped = sqlite3_step(raw);
    // A check that ends without a row has not said "ok" and counts as damage; a plain query that
    // ends without one is sound. Errors are judged by their code.
    if (stepped != SQLITE_ROW)
        return stepped == SQLITE_DONE && answersOk ? FileHealth::damaged : healthOf(stepped);
    if (!answersOk)
        return FileHealth::sound;
    const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    return answer && std::string_view(answer) == "ok" ? FileHealth::sound : FileHealth::damaged;
}

// A nonzero return interrupts the running statement; its step then gives SQLITE_INTERRUPT, which
// healthOf reports as unavailable rather than damaged.
int stopWhenAsked(void* stop)
{
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

} // namespace

FileHealth examine(const QString& path, Examination depth, const std::atomic<bool>* stop)
{
    if (!QFileInfo::exists(path))
        return FileHealth::missing;
    const bool thorough = depth == Examination::thorough;
    sqlite3* handle = nullptr;
    // Neither mode includes SQLITE_OPEN_CREATE, so a file that vanishes after the test above is
    // not created empty. Read-write access lets SQLite roll back a journal left by a crash.
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                                       thorough ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
    // SQLite can return a handle even when opening fails, so it is owned before the result is
    // tested.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection(handle, sqlite3_close_v2);
    if (opened != SQLITE_OK)
        return healthOf(opened);
    if (stop)
        sqlite3_progress_handler(handle, 100, stopWhenAsked, const_cast<std::atomic<bool>*>(stop));
    // Opening does not yet read the file; the first query does, so a file that is no database is
    // found out here.
    for (const char* sql : {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode"}) {
        if (const FileHealth health = ask(handle, sql, false); health != FileHealth::sound)
            return health;
    }
    return thorough ? ask(handle, "PRAGMA quick_check", true) : FileHealth::sound;
}

QString setAside(const QString& path)
{
    // The log suffixes are added after this whole name, because SQLite looks for a log under its
    // database's full name plus "-wal" or "-journal".
    const QString aside =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The log goes first: a file moved without its log would be read later without what the log holds.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (QFileInfo::exists(path + suffix)
            && std::rename(QFile::encodeName(path + suffix).constData(), QFile::encodeName(aside + suffix).constData()) != 0)
            throw std::runtime_error(std::string("could not set the library's log aside: ") + std::strerror(errno));
    }
    // The shared-memory file is only an index of the log, which SQLite rebuilds, so it need not be
    // kept.
    QFile::remove(path + QStringLiteral("-shm"));
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        throw std::runtime_error(std::string("could not set the library file aside: ") + std::strerror(errno));
    syncFileAndFolder(aside);
    return aside;
}

void syncFileAndFolder(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    if (const int descriptor = ::open(file.constData(), O_RDONLY | O_CLOEXEC); descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
    // A rename changes the folder, not the file, so the folder needs its own fsync for the new
    // name to survive a power loss.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

} // namespace Tolva::SQLiteFiles

namespace Tolva::SQLiteFiles {

bool isReadableDatabase(const QString& path)
{
    // A missing file counts as readable, so false means that an existing file could not be opened
    // or queried.
    if (!QFileInfo::exists(path))
        return true;
    try {
        Connection connection(path, SQLITE_OPEN_READWRITE);
        return sqlite3_exec(connection.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Tolva::SQLiteFiles
