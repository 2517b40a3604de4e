#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva {

// Checks on stored relative paths (a row's `filename`, a subfolder name) before any file access. Rows
// come from peers, the watch, payloads and archives, so a stored name must never reach outside the
// folder it is read against.
namespace LibraryFilePaths {

// False for an empty path, one that begins with "/", holds a NUL or has a ".." component.
bool isSafeRelativePath(const QString& path);

// The path of `relativePath` inside the folder at `rootPath`, when the name is safe and, once cleaned,
// still lies strictly inside the folder; none otherwise. Purely textual: nothing is read.
std::optional<QString> resolvedInside(const QString& rootPath, const QString& relativePath);

// The music folder with its symbolic links resolved, when one is known and it is a folder that can
// be listed now; none when it is unknown, missing or unreadable.
std::optional<QString> availableMusicFolder();

} // namespace LibraryFilePaths
} // namespace Tolva
