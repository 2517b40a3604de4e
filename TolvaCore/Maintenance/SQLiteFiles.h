#pragma once

#include <QString>

namespace Tolva::SQLiteFiles {

// Copies the database file at `source` (opened read-only, its log included) into a new file at
// `destination` with the online backup. Throws std::runtime_error; no partial file is left.
void snapshotReadOnly(const QString& source, const QString& destination);
// True when the file opens as a database and PRAGMA quick_check answers "ok".
bool passesQuickCheck(const QString& path);
// Writes the file's data and its folder's entry to the disk.
void syncFileAndFolder(const QString& path);

} // namespace Tolva::SQLiteFiles

namespace Tolva::SQLiteFiles {
// False when the file exists but does not open and read as a database (a missing file is readable:
// a new one will be made).
bool isReadableDatabase(const QString& path);
} // namespace Tolva::SQLiteFiles
