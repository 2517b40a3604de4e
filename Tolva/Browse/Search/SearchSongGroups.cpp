#include "Tolva/Browse/Search/SearchSongGroups.h"

#include "TolvaCore/Library/Library.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace Tolva {

namespace {

// Whether the rows stand in the same groups at the same places there.
bool sameGroups(const SearchSongGroups::Row& a, const SearchSongGroups::Row& b)
{
    return std::tie(a.albumTitle, a.albumArtist, a.artist, a.disc, a.track, a.order) ==
           std::tie(b.albumTitle, b.albumArtist, b.artist, b.disc, b.track, b.order);
}

QString albumKeyOf(const SearchSongGroups::Row& row)
{
    return SearchSongGroups::albumKey(row.albumTitle, row.albumArtist);
}

// The album artist, else the track artist.
QString artistKeyOf(const SearchSongGroups::Row& row)
{
    return row.albumArtist && !row.albumArtist->isEmpty() ? *row.albumArtist : row.artist.value_or(QString());
}

using KeyOf = QString (*)(const SearchSongGroups::Row&);

// One kind of group after rows changed: the untouched groups' positions moved (`moves` from old to new
// position, none when no row moved), each touched group gathered from its old rows that stayed and
// its new rows, in the order `file` gives.
void regroup(QHash<QString, SearchSongGroups::Positions>& groups, const std::vector<SearchSongGroups::Row>& rows,
             const std::vector<std::int32_t>* moves, const std::vector<bool>& isNew, const SearchSongGroups::Positions& added,
             const QSet<QString>& touched, KeyOf keyOf)
{
    if (moves)
        for (auto group = groups.begin(); group != groups.end(); ++group)
            if (!touched.contains(group.key()))
                for (std::int32_t& position : *group)
                    position = (*moves)[std::size_t(position)];
    QHash<QString, SearchSongGroups::Positions> incoming;
    for (const std::int32_t position : added)
        incoming[keyOf(rows[std::size_t(position)])].push_back(position);
    for (const QString& key : touched) {
        SearchSongGroups::Positions list;
        if (const auto old = groups.constFind(key); old != groups.constEnd())
            for (const std::int32_t before : *old) {
                const std::int32_t now = moves ? (*moves)[std::size_t(before)] : before;
                if (now >= 0 && !isNew[std::size_t(now)])
                    list.push_back(now);
            }
        const SearchSongGroups::Positions& arrived = incoming.value(key);
        list.insert(list.end(), arrived.begin(), arrived.end());
        if (list.empty()) {
            groups.remove(key);
            continue;
        }
        // By album title (case ignored), disc, track, then row order.
        std::vector<std::pair<QString, std::int32_t>> sorted;
        sorted.reserve(list.size());
        for (const std::int32_t position : list)
            sorted.emplace_back(rows[std::size_t(position)].albumTitle.value_or(QString()).toLower(), position);
        std::sort(sorted.begin(), sorted.end(), [&rows](const auto& a, const auto& b) {
            const auto& ra = rows[std::size_t(a.second)];
            const auto& rb = rows[std::size_t(b.second)];
            return std::tie(a.first, ra.disc, ra.track, a.second) < std::tie(b.first, rb.disc, rb.track, b.second);
        });
        for (std::size_t at = 0; at < sorted.size(); ++at)
            list[at] = sorted[at].second;
        groups.insert(key, std::move(list));
    }
}

const SearchSongGroups::Positions noPositions;

// Distinct texts numbered in the order they come.
struct Numbering {
    QHash<QString, int> numbers;
    std::vector<QString> names;

    int of(const QString& text)
    {
        const auto found = numbers.constFind(text);
        if (found != numbers.constEnd())
            return *found;
        const int number = int(names.size());
        numbers.insert(text, number);
        names.push_back(text);
        return number;
    }
    // Each number's place when the texts are sorted.
    std::vector<int> ranks() const
    {
        std::vector<int> order(names.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [this](int a, int b) { return names[std::size_t(a)] < names[std::size_t(b)]; });
        std::vector<int> rank(names.size());
        for (std::size_t at = 0; at < order.size(); ++at)
            rank[std::size_t(order[at])] = int(at);
        return rank;
    }
};

// A row's place in the groups, sorted by album title, disc and track.
struct Filed {
    int album = 0;
    int artist = 0;
    int title = 0; // its album title's number, then its rank
    int disc = 0;
    int track = 0;
    std::int32_t position = 0;
};

} // namespace

SearchSongGroups::SearchSongGroups(std::uint64_t version, std::vector<Row> rows) : version_(version), rows_(std::move(rows))
{
    file();
}

QString SearchSongGroups::albumKey(const std::optional<QString>& title, const std::optional<QString>& albumArtist)
{
    return title.value_or(QString()) + QLatin1Char('\n') + albumArtist.value_or(QString());
}

void SearchSongGroups::file()
{
    const auto count = std::int32_t(rows_.size());
    positions_.reserve(count);
    for (std::int32_t at = 0; at < count; ++at)
        positions_.insert(rows_[std::size_t(at)].identifier, at);

    // Each row's album, artist and album title as small numbers. The songs of an album mostly lie
    // together, so a row like the one before takes its numbers without a look-up.
    Numbering albums;
    Numbering artists;
    Numbering titles;
    std::vector<Filed> filed(rows_.size());
    for (std::size_t at = 0; at < rows_.size(); ++at) {
        const Row& row = rows_[at];
        const Row* before = at > 0 ? &rows_[at - 1] : nullptr;
        if (before && before->albumTitle == row.albumTitle && before->albumArtist == row.albumArtist) {
            filed[at].album = filed[at - 1].album;
            filed[at].title = filed[at - 1].title;
        } else {
            filed[at].album = albums.of(albumKeyOf(row));
            filed[at].title = titles.of(row.albumTitle.value_or(QString()).toLower());
        }
        if (before && before->albumArtist == row.albumArtist && before->artist == row.artist)
            filed[at].artist = filed[at - 1].artist;
        else
            filed[at].artist = artists.of(artistKeyOf(row));
        filed[at].disc = row.disc;
        filed[at].track = row.track;
        filed[at].position = std::int32_t(at);
    }
    // Album titles ranked once (case ignored), so that the sort compares numbers, not texts.
    const std::vector<int> ranks = titles.ranks();
    for (Filed& entry : filed)
        entry.title = ranks[std::size_t(entry.title)];
    // Within an album by disc and track; within an artist by album title first; ties in row order.
    std::sort(filed.begin(), filed.end(), [](const Filed& a, const Filed& b) {
        return std::tie(a.title, a.disc, a.track, a.position) < std::tie(b.title, b.disc, b.track, b.position);
    });
    std::vector<Positions> albumLists(albums.names.size());
    std::vector<Positions> artistLists(artists.names.size());
    for (const Filed& entry : filed) {
        albumLists[std::size_t(entry.album)].push_back(entry.position);
        artistLists[std::size_t(entry.artist)].push_back(entry.position);
    }
    byAlbum_.reserve(qsizetype(albumLists.size()));
    for (std::size_t at = 0; at < albumLists.size(); ++at)
        byAlbum_.insert(albums.names[at], std::move(albumLists[at]));
    byArtist_.reserve(qsizetype(artistLists.size()));
    for (std::size_t at = 0; at < artistLists.size(); ++at)
        byArtist_.insert(artists.names[at], std::move(artistLists[at]));
}

std::optional<std::int32_t> SearchSongGroups::positionOf(const QString& identifier) const
{
    const auto found = positions_.constFind(identifier);
    if (found == positions_.constEnd())
        return std::nullopt;
    return *found;
}

const SearchSongGroups::Positions& SearchSongGroups::ofAlbum(const QString& key) const
{
    const auto found = byAlbum_.constFind(key);
    return found == byAlbum_.constEnd() ? noPositions : *found;
}

const SearchSongGroups::Positions& SearchSongGroups::ofArtist(const QString& name) const
{
    const auto found = byArtist_.constFind(name);
    return found == byArtist_.constEnd() ? noPositions : *found;
}

std::shared_ptr<const SearchSongGroups> SearchSongGroups::patched(std::uint64_t version, const QSet<QString>& named,
                                                                  std::vector<Row> read) const
{
    std::sort(read.begin(), read.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
    std::vector<bool> leaving(rows_.size(), false);
    std::size_t stayed = 0;
    for (const QString& identifier : named)
        if (const auto position = positionOf(identifier)) {
            leaving[std::size_t(*position)] = true;
            ++stayed;
        }
    // Every named row rewritten where it stood: no other row moves.
    const bool inPlace = read.size() == stayed && std::all_of(read.begin(), read.end(), [this](const Row& row) {
        const auto position = positionOf(row.identifier);
        return position && rowAt(*position).order == row.order;
    });
    // The groups a row left or joined are filed anew; in place, a row whose groups and place in them
    // stay (a new title, a like) touches none.
    QSet<QString> albums;
    QSet<QString> artists;
    const auto touch = [&albums, &artists](const Row& row) {
        albums.insert(albumKeyOf(row));
        artists.insert(artistKeyOf(row));
    };
    for (const Row& row : read) {
        const auto position = positionOf(row.identifier);
        if (inPlace && sameGroups(rowAt(*position), row))
            continue;
        if (position)
            touch(rowAt(*position));
        touch(row);
    }
    if (!inPlace)
        for (const QString& identifier : named)
            if (const auto position = positionOf(identifier))
                touch(rowAt(*position));

    std::shared_ptr<SearchSongGroups> next(new SearchSongGroups());
    next->version_ = version;
    next->byAlbum_ = byAlbum_;
    next->byArtist_ = byArtist_;
    std::vector<bool> isNew;
    Positions added;
    std::vector<std::int32_t> moves;
    if (inPlace) {
        next->rows_ = rows_;
        next->positions_ = positions_;
        isNew.assign(rows_.size(), false);
        for (Row& row : read) {
            const std::int32_t position = *positionOf(row.identifier);
            if (!sameGroups(rowAt(position), row)) {
                isNew[std::size_t(position)] = true;
                added.push_back(position);
            }
            next->rows_[std::size_t(position)] = std::move(row);
        }
    } else {
        // The rows that stayed and the rows read, merged in row order.
        moves.assign(rows_.size(), -1);
        next->rows_.reserve(rows_.size() - stayed + read.size());
        isNew.reserve(next->rows_.capacity());
        auto incoming = read.begin();
        const auto take = [&](Row row, bool fresh) {
            if (fresh)
                added.push_back(std::int32_t(next->rows_.size()));
            next->rows_.push_back(std::move(row));
            isNew.push_back(fresh);
        };
        for (std::size_t at = 0; at < rows_.size(); ++at) {
            if (leaving[at])
                continue;
            for (; incoming != read.end() && incoming->order < rows_[at].order; ++incoming)
                take(std::move(*incoming), true);
            moves[at] = std::int32_t(next->rows_.size());
            take(rows_[at], false);
        }
        for (; incoming != read.end(); ++incoming)
            take(std::move(*incoming), true);
        next->positions_.reserve(qsizetype(next->rows_.size()));
        for (std::size_t at = 0; at < next->rows_.size(); ++at)
            next->positions_.insert(next->rows_[at].identifier, std::int32_t(at));
    }
    const std::vector<std::int32_t>* moved = inPlace ? nullptr : &moves;
    regroup(next->byAlbum_, next->rows_, moved, isNew, added, albums, albumKeyOf);
    regroup(next->byArtist_, next->rows_, moved, isNew, added, artists, artistKeyOf);
    return next;
}

std::shared_ptr<const SearchSongGroups> SearchSongGroups::read(Library& library)
{
    // Stamped with the version read before the rows: a change meanwhile leaves groups the next search
    // finds stale.
    const std::uint64_t version = library.entityVersion();
    return std::make_shared<const SearchSongGroups>(version, library.searchGroupRows());
}

std::vector<SearchSongGroups::Row> SearchSongGroups::readRows(Library& library, const QSet<QString>& named)
{
    return library.searchGroupRows(named);
}

std::shared_ptr<const SearchSongGroups> SearchSongGroupsCache::groups(Library& library)
{
    std::lock_guard lock(mutex_);
    const std::uint64_t version = library.entityVersion();
    if (held_ && held_->version() == version)
        return held_;
    if (held_) {
        if (const auto since = library.changesSince(held_->version())) {
            held_ = held_->patched(since->version, since->songIDs, SearchSongGroups::readRows(library, since->songIDs));
            return held_;
        }
    }
    held_ = SearchSongGroups::read(library);
    hasRead_.store(true);
    return held_;
}

} // namespace Tolva
