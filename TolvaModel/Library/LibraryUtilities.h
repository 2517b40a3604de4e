#pragma once

#include <QString>

#include <optional>

namespace Tolva {

class SongSpec;

// Which names to show for a song. "Blank" is empty or spaces only; each reads the song only through
// its SongSpec members.

// The album artist when present, else the artist; the unknown-artist placeholder when the one taken
// is absent or blank (a blank album artist does not fall back to the artist).
QString effectiveArtistName(const SongSpec& song);
// The album title when present and not blank, else the unknown-album placeholder.
QString effectiveAlbumTitle(const SongSpec& song);
// The album artist when present (even blank), else the artist, else absent; no placeholder.
std::optional<QString> albumArtistOrArtistName(const SongSpec& song);

} // namespace Tolva
