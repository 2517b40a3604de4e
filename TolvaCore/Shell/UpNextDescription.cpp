/*
 * Describes the songs after the current one as variant maps, and checks and carries out moves
 * within the playing order. sections() splits the queue, and build() turns the sections into rows,
 * giving each its absolute position through queueIndex(). For a move, movablePositions() sorts and
 * checks the positions first, because moveSongs() relies on their order.
 */
#include "TolvaCore/Shell/UpNextDescription.h"

#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>

namespace Tolva::UpNextDescription {

namespace {

// Signed, so that sizes compare with queue positions without a negative index turning into a huge
// unsigned one.
std::int64_t count(const SongList& songs)
{
    return static_cast<std::int64_t>(songs.size());
}

QString nonEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

} // namespace

// Gives no sections when there is no current song or its index lies outside the order; the
// iterator arithmetic below relies on that check.
std::vector<Section> sections(const Queue& queue)
{
    std::vector<Section> result;
    const SongList& active = queue.active();
    const auto current = queue.currentIndex();
    if (!current || *current < 0 || *current >= count(active))
        return result;
    std::int64_t next = *current + 1;
    // The block counts only when it starts right after the current song; otherwise its songs stay
    // in the second section. With ten songs, current 2 and a block of 2 starting at 3, the first
    // section holds positions 3 and 4 and the second 5 to 9.
    if (const auto instant = queue.instantPlaylist(); instant && instant->initialIndex == next && instant->count > 0) {
        // Clamped because the block's count may reach past the end of the order.
        const std::int64_t end = std::min(count(active), instant->initialIndex + instant->count);
        Section playingNext{Section::Role::playingNext,
                            VeskKitCore::localizedString(QStringLiteral("Play Next"), QStringLiteral("PlayerView")),
                            SongList(active.begin() + next, active.begin() + end)};
        result.push_back(std::move(playingNext));
        next = end;
    }
    Section after{Section::Role::playingAfter,
                  VeskKitCore::localizedString(QStringLiteral("Queue.UpNext"), QStringLiteral("PlayerView")),
                  SongList(active.begin() + next, active.end())};
    if (!after.songs.empty())
        result.push_back(std::move(after));
    return result;
}

// With current 2 and two songs to play next, row 0 is position 3 in the first section and 2 + 1 +
// 2 + 0 = 5 in the second. For any other role the row itself is the position.
std::optional<std::int64_t> queueIndex(Section::Role role, std::int64_t row, std::optional<std::int64_t> currentIndex,
                                       std::int64_t playingNextCount)
{
    if (!currentIndex)
        return std::nullopt;
    switch (role) {
    case Section::Role::playingNext:
        return *currentIndex + 1 + row;
    case Section::Role::playingAfter:
        return *currentIndex + 1 + playingNextCount + row;
    case Section::Role::other:
        break;
    }
    return row;
}

// A title that is present wins even when empty; the name is used only when there is no title.
QString rowTitle(const Song& song)
{
    if (const auto title = song.title())
        return *title;
    return nonEmpty(song.name());
}

QString rowSubtitle(const Song& song)
{
    const QString artist = nonEmpty(song.artistName());
    const QString album = nonEmpty(song.albumTitle());
    if (!artist.isEmpty())
        return album.isEmpty() ? artist : artist + QStringLiteral(" \u2014 ") + album;
    return album;
}

QVariantList build(const std::vector<Section>& sections, std::optional<std::int64_t> currentIndex,
                   const ArtworkLookup& artwork, int rowsWithArtwork)
{
    // Counted in a pass of its own because rows of the later section are offset by it, whatever
    // the order of the sections.
    std::int64_t playingNextCount = 0;
    for (const Section& section : sections)
        if (section.role == Section::Role::playingNext)
            playingNextCount = count(section.songs);
    QVariantList list;
    int rowsSoFar = 0;
    for (const Section& section : sections) {
        QVariantList songs;
        for (std::size_t row = 0; row < section.songs.size(); ++row) {
            const SongPtr& song = section.songs[row];
            // A missing song gives no entry, but the row number still advances, so the rows after
            // it keep their true positions.
            if (!song)
                continue;
            QVariantMap entry{{QStringLiteral("title"), rowTitle(*song)},
                              {QStringLiteral("subtitle"), rowSubtitle(*song)},
                              {QStringLiteral("identifier"), song->identifier()}};
            // Without a position the plug-in reads the row as one it cannot act on.
            if (const auto index = queueIndex(section.role, std::int64_t(row), currentIndex, playingNextCount))
                entry.insert(QStringLiteral("queueIndex"), qint64(*index));
            // The counter runs across all sections and also counts rows whose lookup gave nothing.
            // With a limit of 3, the lookup is called for the first three songs at most.
            if (artwork && rowsSoFar++ < rowsWithArtwork)
                if (const auto data = artwork(song))
                    entry.insert(QStringLiteral("artworkData"), *data);
            songs << entry;
        }
        QVariantMap dictionary{{QStringLiteral("title"), section.title}, {QStringLiteral("songs"), songs}};
        if (section.role == Section::Role::playingNext)
            dictionary.insert(QStringLiteral("iconName"), QStringLiteral("text.badge.plus"));
        else if (section.role == Section::Role::playingAfter)
            dictionary.insert(QStringLiteral("iconName"), QStringLiteral("forward.fill"));
        list << dictionary;
    }
    return list;
}

// While no song is current, any position within the order may be moved.
bool isMovable(const Queue& queue, std::int64_t position)
{
    if (position < 0 || position >= count(queue.active()))
        return false;
    const auto current = queue.currentIndex();
    return !current || position != *current;
}

// All or nothing: one position that cannot be moved rejects the whole request, as does an empty
// one. Sorting comes first because std::unique drops only neighbouring duplicates: 4, 2, 4 becomes
// 2, 4.
std::optional<std::vector<std::int64_t>> movablePositions(const Queue& queue, const std::vector<std::int64_t>& positions)
{
    std::vector<std::int64_t> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty())
        return std::nullopt;
    for (const std::int64_t position : sorted)
        if (!isMovable(queue, position))
            return std::nullopt;
    return sorted;
}

// The positions must be sorted, since they are looked up by binary search. Moving 1 and 3 of five
// songs to 5 takes 4 as the anchor: the first move gives 0 2 3 4 1, the second 0 2 4 1 3. When the
// queue refuses a step, the moves already made stay.
bool moveSongs(Queue& queue, const std::vector<std::int64_t>& positions, std::int64_t destination)
{
    // The playing order by original position, kept in step with every move made on the queue.
    std::vector<std::int64_t> order(queue.active().size());
    for (std::size_t index = 0; index < order.size(); ++index)
        order[index] = std::int64_t(index);
    const auto positionOf = [&order](std::int64_t original) {
        return std::int64_t(std::find(order.begin(), order.end(), original) - order.begin());
    };
    const auto isMoved = [&positions](std::int64_t original) {
        return std::binary_search(positions.begin(), positions.end(), original);
    };
    // The song the moved ones follow once they are in place: the last one not moved before the drop
    // position. Each moved song then goes right after the one placed before it. Moves, unlike a
    // removal and an insertion, never lose a song at the end of the order.
    std::optional<std::int64_t> anchor;
    for (std::int64_t original = 0; original < std::min<std::int64_t>(destination, std::int64_t(order.size())); ++original)
        if (!isMoved(original))
            anchor = original;
    for (const std::int64_t moved : positions) {
        const std::int64_t from = positionOf(moved);
        // This is a slot counted before the song is taken out. Without an anchor the song goes to
        // the front.
        const std::int64_t to = anchor ? positionOf(*anchor) + 1 : 0;
        if (from != to && !queue.moveSong(from, to))
            return false;
        // Taking the song out shifts the later slots down by one: from 1 to slot 5 it lands at
        // index 4. The erase must therefore come before the insert.
        const std::int64_t landed = from < to ? to - 1 : to;
        order.erase(order.begin() + from);
        order.insert(order.begin() + landed, moved);
        anchor = moved;
    }
    return true;
}

} // namespace Tolva::UpNextDescription
