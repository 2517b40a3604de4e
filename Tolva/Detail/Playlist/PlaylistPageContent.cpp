/*
 * Turns a playlist into the rows and header text of its page, and turns drops and moves of rows
 * into places in the stored order. The reference index ties the two together: a row made from
 * stored references carries the place of its own reference however the view is sorted, and
 * dropIndex answers with such a place. These places also count references that resolve to no song,
 * so they can run ahead of the row numbers. The functions keep no state between calls.
 */
#include "Tolva/Detail/Playlist/PlaylistPageContent.h"

#include "TolvaCore/Playlists/ArchivablePlaylist.h"
#include "TolvaCore/Playlists/PlaylistSort.h"
#include "TolvaCore/Playlists/SystemLibraryPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaCore/References/SongRefManager.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/LibraryUtilities.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace Tolva::PlaylistPageContent {

namespace {

struct Placed {
    SongPtr song;
    qint64 index;
};

// The resolving references in stored order.
std::vector<Placed> storedOrder(const ArchivablePlaylist& playlist)
{
    std::vector<Placed> placed;
    const SongRefList refs = playlist.songRefs();
    placed.reserve(refs.size());
    // The index advances over references that resolve to no song too: with the second of three
    // unresolved, the places are 0 and 2. Closing the gap would make later edits hit the wrong
    // reference.
    for (std::size_t index = 0; index < refs.size(); ++index)
        if (SongPtr song = playlist.resolvedSong(*refs[index]))
            placed.push_back({std::move(song), static_cast<qint64>(index)});
    return placed;
}

// The stored rows in the playlist's order. A stable sort keeps equal songs in stored order, so each
// sorted song takes the first unused place of that song object.
std::vector<Placed> shownOrder(std::vector<Placed> stored, PlaylistSortField field, PlaylistSortDirection direction)
{
    if (field == PlaylistSortField::manual) {
        if (direction == PlaylistSortDirection::descending)
            std::reverse(stored.begin(), stored.end());
        return stored;
    }
    SongList songs;
    songs.reserve(stored.size());
    // Filled from the back, so each song's smallest place ends up last and pop_back hands the
    // places out in ascending order. A song stored at 0 and 3 gets {3, 0}: its first sorted copy
    // takes 0, the second 3. The raw pointers stay good as keys because `stored` holds the songs
    // until the end.
    QHash<const Song*, std::vector<qint64>> places;
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        places[it->song.get()].push_back(it->index);
    for (const Placed& each : stored)
        songs.push_back(each.song);
    std::vector<Placed> shown;
    shown.reserve(stored.size());
    // This relies on the sort returning each song object exactly as often as it was given; one
    // copy more would call back() on an empty vector.
    for (SongPtr& song : PlaylistSort::sort(std::move(songs), field, direction)) {
        std::vector<qint64>& free = places[song.get()];
        const qint64 index = free.back();
        free.pop_back();
        shown.push_back({std::move(song), index});
    }
    return shown;
}

DetailSongRow rowFor(const Placed& placed)
{
    const Song& song = *placed.song;
    return {placed.song, placed.index, {}, song.title().value_or(QString()),
            effectiveArtistName(song) + QStringLiteral(" \u2014 ") + effectiveAlbumTitle(song),
            DisplayUtilities::durationString(song.playbackDuration())};
}

} // namespace

DetailSongRows rows(const Playlist& playlist)
{
    std::vector<Placed> shown;
    if (const auto* archivable = dynamic_cast<const ArchivablePlaylist*>(&playlist)) {
        shown = shownOrder(storedOrder(*archivable), archivable->sortField(), archivable->sortDirection());
    } else {
        // Lists made by a query have no stored order; their rows are their places.
        const SongList songs = playlist.songs();
        for (std::size_t index = 0; index < songs.size(); ++index)
            shown.push_back({songs[index], static_cast<qint64>(index)});
    }
    std::vector<DetailSongRow> result;
    result.reserve(shown.size());
    for (const Placed& placed : shown)
        result.push_back(rowFor(placed));
    return std::make_shared<const std::vector<DetailSongRow>>(std::move(result));
}

QString headerText(const SongList& songs, bool external)
{
    // The start value is 0.0 because accumulate keeps its sum in the type of that value; an
    // integer 0 would cut the fraction off at each song.
    const double total = std::accumulate(songs.begin(), songs.end(), 0.0,
                                         [](double sum, const SongPtr& song) { return sum + song->playbackDuration(); });
    QString text = DisplayUtilities::songsString(static_cast<long long>(songs.size())) + QStringLiteral("  \u00b7  ") +
                   VeskKitCore::localizedString(QStringLiteral("Playlist.TotalFormatted"), QStringLiteral("Playlist"))
                       .arg(DisplayUtilities::durationString(total));
    if (external)
        text += QStringLiteral("  \u00b7  ") + VeskKitCore::localizedString(QStringLiteral("Playlist.External"), QStringLiteral("Playlist"));
    return text;
}

bool isEditable(const Playlist& playlist)
{
    return dynamic_cast<const UserPlaylist*>(&playlist) != nullptr;
}

// Descending manual order is refused as well: the rows then run against the stored order, so
// "before this row" would not mean "before this reference".
bool canReorder(const Playlist& playlist)
{
    const auto* user = dynamic_cast<const UserPlaylist*>(&playlist);
    return user && user->sortField() == PlaylistSortField::manual && user->sortDirection() == PlaylistSortDirection::ascending;
}

qint64 dropIndex(const Playlist& playlist, const std::vector<DetailSongRow>& rows, int destinationRow)
{
    const auto* user = dynamic_cast<const UserPlaylist*>(&playlist);
    // The end is the count of all stored references, not of rows. With five references and the
    // second unresolved, the rows carry 0, 2, 3 and 4: a drop before row 1 lands at 2, and one
    // after the last row at 5.
    const qint64 end = user ? static_cast<qint64>(user->songRefs().size()) : 0;
    if (!canReorder(playlist) || destinationRow < 0 || static_cast<std::size_t>(destinationRow) >= rows.size())
        return end;
    return rows[static_cast<std::size_t>(destinationRow)].referenceIndex;
}

// Builds the wanted order first, then walks it from the front and records a move wherever the
// current order differs. For five references, moving {1, 3} before 0 wants 1 3 0 2 4 and gives the
// steps (1, 0) and (3, 1). A block going down is expressed by lifting the others over it: of four,
// moving {0} before 3 gives (1, 0) and (2, 1).
std::vector<std::pair<qint64, qint64>> moveSteps(qint64 count, std::vector<qint64> moving, qint64 before)
{
    // Sorting keeps the block in stored order whatever order the rows were picked in, and the
    // binary search below depends on it. Duplicates have to go, or a reference would stand twice
    // in the wanted order.
    std::sort(moving.begin(), moving.end());
    moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
    moving.erase(std::remove_if(moving.begin(), moving.end(), [count](qint64 index) { return index < 0 || index >= count; }),
                 moving.end());
    before = std::clamp<qint64>(before, 0, count);
    if (moving.empty())
        return {};
    // The order wanted: the others before the target, the block, the others from the target on.
    std::vector<qint64> current(static_cast<std::size_t>(count));
    std::iota(current.begin(), current.end(), 0);
    std::vector<qint64> wanted;
    wanted.reserve(current.size());
    const auto isMoving = [&](qint64 index) { return std::binary_search(moving.begin(), moving.end(), index); };
    // `before` counts places in the list as it stands, with the moving references still in it, so
    // they are skipped on both sides of the target. A target inside the block is therefore fine.
    for (qint64 index = 0; index < before; ++index)
        if (!isMoving(index))
            wanted.push_back(index);
    wanted.insert(wanted.end(), moving.begin(), moving.end());
    for (qint64 index = before; index < count; ++index)
        if (!isMoving(index))
            wanted.push_back(index);
    std::vector<std::pair<qint64, qint64>> steps;
    for (std::size_t place = 0; place < wanted.size(); ++place) {
        if (current[place] == wanted[place])
            continue;
        // Everything before this place is already right, so the search starts here. It always
        // finds its value, since both lists hold the same numbers from 0 to count - 1.
        const auto found = std::find(current.begin() + static_cast<std::ptrdiff_t>(place), current.end(), wanted[place]);
        const auto from = static_cast<qint64>(found - current.begin());
        // Taken out from further on, it goes in at this place of the shortened list.
        steps.emplace_back(from, static_cast<qint64>(place));
        // The simulated list has to follow each step, because the next step's `from` is counted
        // after the earlier moves. `from` is greater than `place` here, so the erase does not
        // shift the place of the insert.
        current.erase(found);
        current.insert(current.begin() + static_cast<std::ptrdiff_t>(place), wanted[place]);
    }
    return steps;
}

} // namespace Tolva::PlaylistPageContent
