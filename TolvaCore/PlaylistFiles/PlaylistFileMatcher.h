#pragma once

#include "TolvaCore/PlaylistFiles/PlaylistFileEntry.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// Matches playlist-file entries to library songs without touching the disk: by file name, else by the
// "#EXTINF:" text as artist and title (either way round), else by title. Every comparison ignores case
// and diacritics. Build once per import; pure, callable from any thread.
class PlaylistFileMatcher {
public:
    explicit PlaylistFileMatcher(const SongList& songs);

    // One song per matched entry, in entry order; unmatched entries add nothing.
    SongList songs(const std::vector<PlaylistFileEntry>& entries) const;
    SongPtr song(const PlaylistFileEntry& entry) const;

    // The folded texts joined by U+001F; none when any text is absent.
    static std::optional<QString> matchKey(const std::vector<std::optional<QString>>& texts);

private:
    QHash<QString, SongPtr> byFileName_;
    QHash<QString, SongPtr> byTitleAndArtist_;
    QHash<QString, SongPtr> byTitle_;
};

} // namespace Tolva
