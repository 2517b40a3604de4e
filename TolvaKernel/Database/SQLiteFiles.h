#pragma once

#include <QString>

#include <atomic>

namespace Tolva::SQLiteFiles {

// Copies the database file at `source` (opened read-only, its log included) into a new file at
// `destination` with the online backup. Throws std::runtime_error; no partial file is left.
void snapshotReadOnly(const QString& source, const QString& destination);
// True when the file opens as a database and PRAGMA quick_check answers "ok".
bool passesQuickCheck(const QString& path);

// What a database file is fit for before it is opened: damaged when SQLite finds it corrupt or not a
// database at all, unavailable when it cannot be read now (locked, forbidden, an I/O error).
enum class FileHealth { missing, sound, damaged, unavailable };
// How far a file is read: `opening` opens it, reads its header and schema and asks its journal mode, at a
// cost independent of its size; `thorough` reads every page as well (PRAGMA quick_check) on a read-only
// connection, which never writes to the file or its log.
enum class Examination { opening, thorough };
// A thorough examination stops, answering unavailable, once `stop` is set.
FileHealth examine(const QString& path, Examination depth = Examination::thorough,
                   const std::atomic<bool>* stop = nullptr);
// Moves the file and its log beside themselves as "<name>.damaged-<yyyyMMdd-HHmmss>", so that nothing is
// written over it; returns the new path of the file. Throws std::runtime_error when it cannot be moved.
QString setAside(const QString& path);
// Songs, liked songs and the sum of play counts of a library file, read-only; 0 for what cannot be read.
struct LibraryCounts {
    qint64 songs = 0;
    qint64 favorites = 0;
    qint64 plays = 0;
};
LibraryCounts libraryCounts(const QString& path);
// Writes the file's data and its folder's entry to the disk.
void syncFileAndFolder(const QString& path);

} // namespace Tolva::SQLiteFiles

namespace Tolva::SQLiteFiles {
// False when the file exists but does not open and read as a database (a missing file is readable:
// a new one will be made).
bool isReadableDatabase(const QString& path);
} // namespace Tolva::SQLiteFiles
