#pragma once

#include "TolvaCore/PlaylistFiles/PlaylistFileEntry.h"
#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

enum class PlaylistFileErrorCode { unreadable, undecodable };
using PlaylistFileError = VeskKitCore::ErrorOf<PlaylistFileErrorCode>;

// Reads M3U and M3U8 playlist files. Pure functions: callable from any thread.
namespace PlaylistFileReader {

// Reads and decodes the file, then parses it. Throws PlaylistFileError.
std::vector<PlaylistFileEntry> read(const QString& filePath);

// UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped), else Windows-1252; none when
// the bytes are neither.
std::optional<QString> decode(const QByteArray& bytes);

// Entries in file order. Any line break ends a line; "#" lines other than "#EXTINF:" change nothing.
std::vector<PlaylistFileEntry> parse(const QString& text);

// The file a location names, or none when it names no existing file. URLs other than "file:" name no
// file. A relative location (backslashes read as slashes) is tried against the playlist's folder, then
// the music folder; an absolute one as it is, then under the music folder (older exports wrote paths
// inside the music folder with a leading "/").
std::optional<QString> resolve(const QString& location, const QString& playlistFolder,
                               const QString& musicFolder);

} // namespace PlaylistFileReader

} // namespace Tolva
