#pragma once

#include "Tolva/Detail/DetailSongRow.h"

#include <utility>
#include <vector>

namespace Tolva {

// The playlist page's rows and texts, made off the GUI thread from the playlist's stored references.
namespace PlaylistPageContent {

// One row per resolving reference, in the playlist's shown order, each knowing its reference's place
// in the stored order, so a row of a sorted playlist removes the copy it shows.
DetailSongRows rows(const Playlist& playlist);
// The songs' count, their total time and, for an external playlist, that it is external.
QString headerText(const SongList& songs, bool external);
// Rows move only in a user playlist shown in its own order.
bool canReorder(const Playlist& playlist);
bool isEditable(const Playlist& playlist);
// Where a drop lands in the stored order: at the row's reference in the playlist's own order, else
// (a sorted view, or no row) at the end.
qint64 dropIndex(const Playlist& playlist, const std::vector<DetailSongRow>& rows, int destinationRow);

// The single moves (from, to: a place counted in the list without the moved reference) that carry the
// references at `moving` as one block, in their order, to stand before the reference at `before` (the
// end for `count`). Each step is what UserPlaylist::moveFrom takes.
std::vector<std::pair<qint64, qint64>> moveSteps(qint64 count, std::vector<qint64> moving, qint64 before);

} // namespace PlaylistPageContent

} // namespace Tolva
