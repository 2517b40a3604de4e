#pragma once

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QString>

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

} // namespace AtomicFile
} // namespace VeskKitCore
