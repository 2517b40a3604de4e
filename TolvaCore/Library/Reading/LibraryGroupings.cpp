/*
 * Turns a list of songs into grouped playlists, one per distinct genre, composer or year. Each
 * public grouping function hands collect a callable that reads one value from a song, orders the
 * resulting groups and passes them with a kind name to playlists, which builds the entries. No
 * state is kept between calls, so each call groups the given list afresh.
 */
#include "TolvaCore/Library/Reading/LibraryGroupings.h"

#include "TolvaCore/Playlists/GroupedPlaylist.h"

#include "TolvaModel/Entities/Song.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <optional>

namespace Tolva::LibraryGroupings {

namespace {

using ValueOf = std::function<std::optional<QString>(const Song&)>;

struct Group {
    QString value;
    SongList songs;
};

// Groups stand in the order their value is first met. Songs whose value is absent, or empty after
// trimming, join no group. The values "Rock", " Rock", "Jazz" and "rock" give three groups, the
// first with two songs, since case counts.
std::vector<Group> collect(const SongList& songs, const ValueOf& valueOf)
{
    std::vector<Group> groups;
    QHash<QString, std::size_t> indexOf;
    for (const SongPtr& song : songs) {
        const std::optional<QString> raw = valueOf(*song);
        if (!raw)
            continue;
        const QString value = trimmedValue(*raw);
        if (value.isEmpty())
            continue;
        const auto found = indexOf.constFind(value);
        if (found == indexOf.constEnd()) {
            // Positions are stored, not pointers, because push_back may move the groups to new
            // memory.
            indexOf.insert(value, groups.size());
            groups.push_back({value, {song}});
        } else {
            groups[*found].songs.push_back(song);
        }
    }
    return groups;
}

PlaylistPtr makeGrouping(const QString& kind, const Group& group, const std::shared_ptr<LibraryAccess>& library)
{
    return std::make_shared<GroupedPlaylist>(group.value, group.songs, GroupedPlaylist::keyPrefixFor(kind, group.value),
                                             library);
}

PlaylistList playlists(const QString& kind, const std::vector<Group>& groups, const std::shared_ptr<LibraryAccess>& library)
{
    PlaylistList result;
    result.reserve(groups.size());
    for (const Group& group : groups)
        result.push_back(makeGrouping(kind, group, library));
    return result;
}

std::vector<Group> largestFirst(std::vector<Group> groups)
{
    // Stable, so groups of equal size keep the order in which collect found them.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.songs.size() > b.songs.size(); });
    return groups;
}

bool isTrimmable(QChar character)
{
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

} // namespace

QString trimmedValue(const QString& value)
{
    qsizetype start = 0;
    qsizetype end = value.size();
    while (start < end && isTrimmable(value.at(start)))
        ++start;
    // A line break stops the trimming, so a space just before a final line break stays.
    while (end > start && isTrimmable(value.at(end - 1)))
        --end;
    return value.mid(start, end - start);
}

PlaylistList genres(const SongList& songs, const std::shared_ptr<LibraryAccess>& library)
{
    return playlists(QStringLiteral("genre"), largestFirst(collect(songs, [](const Song& song) { return song.genre(); })),
                     library);
}

PlaylistList composers(const SongList& songs, const std::shared_ptr<LibraryAccess>& library)
{
    return playlists(QStringLiteral("composer"),
                     largestFirst(collect(songs, [](const Song& song) { return song.composer(); })), library);
}

PlaylistList years(const SongList& songs, const std::shared_ptr<LibraryAccess>& library)
{
    std::vector<Group> groups = collect(songs, [](const Song& song) -> std::optional<QString> {
        const std::optional<int> year = song.yearReleased();
        // A year of zero or below counts as no year, which leaves the song out of the groups.
        if (!year || *year <= 0)
            return std::nullopt;
        return QString::number(*year);
    });
    // Compared as numbers, because as text "999" would sort above "2001".
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.value.toLongLong() > b.value.toLongLong(); });
    return playlists(QStringLiteral("year"), groups, library);
}

} // namespace Tolva::LibraryGroupings
