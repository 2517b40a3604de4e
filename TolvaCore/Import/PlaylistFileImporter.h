#pragma once

#include "TolvaCore/PlaylistFiles/PlaylistFileEntry.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// Matches the entries of an M3U or M3U8 file to library songs by file name, else by the "#EXTINF:"
// text as artist and title (both orders), else as a title. Paths are never looked up on disk, so a list
// written elsewhere still matches. Callable from any thread.
namespace PlaylistFileImporter {

// The entries of the file; empty when it cannot be read or decoded, which is posted as a notice.
std::vector<PlaylistFileEntry> readPlaylist(const QString& path);

// One song per matched entry, in entry order (a song may appear more than once).
SongList songs(const std::vector<PlaylistFileEntry>& entries, const SongList& library);

// The folded texts joined by U+001F; none when any text is missing.
std::optional<QString> matchKey(const std::vector<std::optional<QString>>& texts);

// The playlist's name: the file name without its extension.
QString playlistName(const QString& path);

} // namespace PlaylistFileImporter
} // namespace Tolva
