#pragma once

#include <QString>

#include <optional>

namespace Tolva {

// Where imported files go and which paths count as the program's own. Pure path work plus the few
// existence checks symbolic-link resolution needs; callable from any thread.
namespace ImportPaths {

inline constexpr const char* inboxName = "Inbox";
inline constexpr const char* receivedName = ".tolva-received";
// Copies are written under this prefix and renamed into place, so a copy cut short never looks like
// a song file; the launch removes any left behind.
inline constexpr const char* partialPrefix = ".tolva-partial-";

// The library folder, symbolic links resolved when it exists; none when no folder is known.
std::optional<QString> libraryFolder();

// The path with symbolic links resolved as far as it exists; the missing rest is appended cleaned.
QString resolved(const QString& path);

// True when `path` resolves strictly inside `folder` (a sibling whose name merely begins the same is
// not inside).
bool isInside(const QString& folder, const QString& path);

// The staging folders are the library folder's real "Inbox" and ".tolva-received": a user folder that
// merely has such a name somewhere in its path is not staging.
QString stagingFolder(const QString& libraryFolder, const char* name);
bool isStagingPath(const QString& path);
bool isStagingPath(const QString& libraryFolder, const QString& path);

// The path below the folder, without a leading slash; only the leading folder is removed. The file name
// when the path is not inside.
QString relativePath(const QString& folder, const QString& path);

// One path component made from a tag: ":", "/" and "\" become "_", control characters (NUL, line breaks)
// go, "." and ".." and the empty text become "_", leading dots become "_", and the UTF-8 form is cut to
// 255 bytes at a character boundary. `extension` (without the dot) is kept whole at the end when given.
QString sanitizedComponent(const QString& text, const QString& extension = QString());

} // namespace ImportPaths
} // namespace Tolva
