#pragma once

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace VeskKitCore {

enum class StorageErrorCode { folderUnavailable, openFailed, writeFailed, commitFailed, readFailed, moveFailed };
using StorageError = ErrorOf<StorageErrorCode>;

// Files the program writes go through a temporary file in the same folder and a rename, so a failed
// write leaves the previous file as it was.
namespace AtomicFile {

// Throws StorageError; creates the parent folder when missing.
void write(const QString& path, const QByteArray& bytes);

// The file's bytes, none when it does not exist; throws StorageError when it exists but cannot be read.
std::optional<QByteArray> read(const QString& path);

// Moves an unreadable file aside as "<name>.unreadable-<timestamp>" and answers the new path. Throws
// StorageError when the move fails, so the caller never writes over the only copy.
QString moveAside(const QString& path);

struct LoadResult {
    enum class Status { absent, loaded, movedAside };
    Status status = Status::absent;
    QString movedAsidePath;                  // where a file that could not be used went
    std::optional<StorageError> readFailure; // why a file moved aside could not be read; none when its bytes were refused
};
// What load does with a file that exists but cannot be read.
enum class WhenUnreadable { fail, moveAside };
// Reads a file for its owner. `decode` answers whether it could use the bytes; when it cannot, the file
// is moved aside and the result says where. A file that cannot be read is moved aside too when asked,
// else it throws. Throws StorageError when the file cannot be moved aside: the owner then never writes
// over the only copy.
LoadResult load(const QString& path, const std::function<bool(const QByteArray&)>& decode, WhenUnreadable unreadable);

} // namespace AtomicFile
} // namespace VeskKitCore
