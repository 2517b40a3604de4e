#pragma once

#include <QString>

#include <optional>

namespace Tolva {

// One entry of an M3U or M3U8 playlist file.
// A value; any thread.
struct PlaylistFileEntry {
    // The location line as written (trimmed): a path, absolute or relative, or a URL. Absent only for
    // a trailing "#EXTINF:" line that no location followed.
    std::optional<QString> path;
    // The text after the first comma of the last "#EXTINF:" line before the location, trimmed; usually
    // "Artist - Title" or "Title - Artist". Absent when there was none.
    std::optional<QString> info;
    // Seconds from that "#EXTINF:" line; -1 when unknown (no line, -1, or not a number).
    double duration = -1;

    bool operator==(const PlaylistFileEntry&) const = default;
};

} // namespace Tolva
