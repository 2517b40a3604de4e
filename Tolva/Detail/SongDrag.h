#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QStringList>

#include <optional>

class QMimeData;

namespace Tolva::SongDrag {

// The format of songs dragged inside the program: a token of the drag, so a drop finds the songs
// themselves; the files travel beside them as URLs for other programs.
inline constexpr const char* mimeType = "application/x-tolva-songs";

struct Payload {
    SongList songs;
    PlaylistPtr source; // the playlist the rows were dragged from, if any
};

// GUI thread: remembers the songs of this drag (only the newest drag is kept).
QMimeData* mimeData(const SongList& songs, const PlaylistPtr& source);
// The songs of a drag made by this program; none for anything else (files from outside included).
std::optional<Payload> payload(const QMimeData* data);

} // namespace Tolva::SongDrag
