#include "TolvaKernel/LibraryDatabase/GroupedListing.h"

#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/KeyNumbers.h"
#include "TolvaKernel/LibraryDatabase/ListingOrder.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <SQLiteCpp/Statement.h>

#include <QHash>
#include <QSet>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <algorithm>
#include <numeric>
#include <utility>

namespace Tolva::GroupedListing {

namespace {

// Columns of the per-song statement.
enum Column {
    cRowid, cAlbumTitle, cAlbumArtist, cCompilation, cYear, cDisc, cTrack, cId, cCounted, cResolvedArtist, cNamesArtist,
    cMeasure
};

// Album listings leave the artist columns NULL. cNamesArtist holds whether the song makes its album
// artist a valid artist (see GroupingSQL::validArtists).
std::string songStatement(const Query& query, bool forArtists, const std::string& filter)
{
    const std::string artistColumns =
        forArtists ? GroupingSQL::resolvedArtist("s.") + ", (s.is_part_of_compilation = 0 AND s.album_artist_name != '')"
                   : "NULL, NULL";
    std::string sql = "SELECT s.rowid, s.album_title, s.album_artist_name, s.is_part_of_compilation, s.year_released, "
                      "s.disc_number, s.album_track_number, s.id, (" + query.counted + "), " + artistColumns;
    if (query.measure != Measure::none)
        sql += ", (" + query.measureExpression + ")";
    return sql + "\nFROM songs s " + query.join + "\nWHERE " + filter + query.songFilter;
}

using Row = const DirectRows&;

std::optional<QByteArray> bytes(Row row, int index)
{
    if (row.isNull(index))
        return std::nullopt;
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(row.handle(), index)),
                      sqlite3_column_bytes(row.handle(), index));
}

// The text of a column without copying it; valid until the next step. Empty for NULL.
QByteArrayView view(Row row, int index)
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(row.handle(), index));
    return QByteArrayView(data, sqlite3_column_bytes(row.handle(), index));
}

std::optional<qint64> integer(Row row, int index)
{
    if (row.isNull(index))
        return std::nullopt;
    return row.int64(index);
}

// A song's place in the order of its group; the first one stands for the group.
struct SongPlace {
    std::optional<QByteArray> albumTitle;
    qint64 disc = 0;
    qint64 track = 0;
    QByteArray id;
    qint64 rowid = 0;

    static SongPlace of(Row row)
    {
        return {bytes(row, cAlbumTitle), row.int64(cDisc), row.int64(cTrack),
                bytes(row, cId).value_or(QByteArray()), row.int64(cRowid)};
    }
    // Whether the row's song comes before this one in an album (disc, track, identifier); the
    // identifier is read only on a tie.
    bool rowComesFirstInAlbum(Row row) const
    {
        const std::pair<qint64, qint64> place(row.int64(cDisc), row.int64(cTrack));
        if (place != std::pair(disc, track))
            return place < std::pair(disc, track);
        return view(row, cId) < QByteArrayView(id);
    }
    // The same for an artist's songs: by album title first (none first, then binary order).
    bool rowComesFirstForArtist(Row row) const
    {
        const bool rowHasTitle = !row.isNull(cAlbumTitle);
        if (rowHasTitle != albumTitle.has_value())
            return !rowHasTitle;
        if (rowHasTitle) {
            const QByteArrayView title = view(row, cAlbumTitle);
            if (title != QByteArrayView(*albumTitle))
                return title < QByteArrayView(*albumTitle);
        }
        return rowComesFirstInAlbum(row);
    }

};

template <class T, class Better>
void keep(std::optional<T>& kept, std::optional<T> candidate, Better better)
{
    if (candidate && (!kept || better(*candidate, *kept)))
        kept = std::move(candidate);
}

// The same for a text column, copied only when it is kept.
template <class Better>
void keepText(std::optional<QByteArray>& kept, Row row, int index, Better better)
{
    if (row.isNull(index))
        return;
    const QByteArrayView candidate = view(row, index);
    if (!kept || better(candidate, QByteArrayView(*kept)))
        kept = candidate.toByteArray();
}

struct Group {
    qint64 counted = 0;
    std::optional<qint64> compilation;     // the largest flag among counted songs
    std::optional<QByteArray> albumArtist; // the smallest album artist among counted songs
    std::optional<qint64> year;            // the earliest year among counted songs
    std::vector<int> ownAlbumTitles;       // artists: lower-cased titles of counted songs not on compilations
    std::optional<SongPlace> first;
    qint64 measureSum = 0;
    std::optional<QByteArray> measureMaximum;
    bool validArtist = false;              // artists: some song makes the name a valid artist
    std::string key;                       // albums: the album key, which orders titles equal under NOCASE

    void addMeasure(const Query& query, Row row)
    {
        if (query.measure == Measure::sum)
            measureSum += integer(row, cMeasure).value_or(0);
        else if (query.measure == Measure::maximum)
            keepText(measureMaximum, row, cMeasure, std::greater<>());
    }

    void addCounted(Row row)
    {
        ++counted;
        keep(compilation, integer(row, cCompilation), std::greater<>());
        keepText(albumArtist, row, cAlbumArtist, std::less<>());
        keep(year, integer(row, cYear), std::less<>());
    }

    bool isListed(const Query& query) const
    {
        return counted > 0 && (!query.positiveMeasure || measureSum > 0);
    }
};

// Orders the listed groups and keeps the first `limit`; `text` gives the text a group is ordered by
// under NOCASE, and `tie` the bytes that order texts equal under NOCASE in the title and name orders
// (ListingOrder). Other ties keep the order the groups were first met in.
template <class Entry, class Text, class Tie>
void arrange(std::vector<Entry>& entries, const Query& query, std::optional<int> limit, Text text, Tie tie)
{
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const Group& ga = *a.group;
        const Group& gb = *b.group;
        switch (query.order) {
        case Order::releaseYearThenTitle:
            if (ga.year != gb.year)
                return ga.year < gb.year;
            return ListingOrder::compareNoCase(text(a), text(b)) < 0;
        case Order::measureDescending:
            if (query.measure == Measure::sum)
                return ga.measureSum > gb.measureSum;
            return ga.measureMaximum > gb.measureMaximum;
        case Order::title:
        case Order::name:
            break;
        }
        if (const int order = ListingOrder::compareNoCase(text(a), text(b)))
            return order < 0;
        return tie(a) < tie(b);
    });
    if (limit && *limit >= 0 && std::size_t(*limit) < entries.size())
        entries.resize(std::size_t(*limit));
}

// The representatives' URLs, parallel to `entries`, from their stored URL columns. They are read in
// rowid order, which walks the table's pages once instead of jumping about.
template <class Entry>
std::vector<std::optional<QUrl>> representativeURLs(SQLite::Database& db, const std::vector<Entry>& entries)
{
    std::vector<std::size_t> byRowid(entries.size());
    std::iota(byRowid.begin(), byRowid.end(), std::size_t(0));
    std::sort(byRowid.begin(), byRowid.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].group->first->rowid < entries[b].group->first->rowid;
    });
    DirectRows row(db, "SELECT asset_url, filename, is_system_library_item FROM songs WHERE rowid = ?");
    const std::optional<QString> folderPath = StoredSongURL::musicFolderPath();
    const auto optionalText = [&](int index) {
        if (row.isNull(index))
            return std::optional<QString>();
        const std::string_view text = row.text(index);
        return std::optional<QString>(QString::fromUtf8(text.data(), qsizetype(text.size())));
    };
    std::vector<std::optional<QUrl>> urls(entries.size());
    for (const std::size_t index : byRowid) {
        row.rerunWith(1, entries[index].group->first->rowid);
        if (row.step())
            urls[index] = StoredSongURL::resolve(folderPath, !row.isNull(2) && row.int64(2) == 1, optionalText(1),
                                                 optionalText(0));
    }
    return urls;
}

// Numbers distinct texts by their bytes in the order they are first seen. The last text is
// remembered, as the songs of one album or artist mostly come one after the other.
class TextNumbers {
public:
    // The text's number, and whether the text is new.
    std::pair<int, bool> numberOf(QByteArrayView bytes)
    {
        const std::string_view text(bytes.data(), std::size_t(bytes.size()));
        if (lastNumber_ >= 0 && text == last_)
            return {lastNumber_, false};
        const auto [number, isNew] = numbers_.numberOf(text);
        last_.assign(text);
        lastNumber_ = int(number);
        return {lastNumber_, isNew};
    }

private:
    KeyNumbers numbers_;
    std::string last_;
    int lastNumber_ = -1;
};

// Appends the text lower-cased as the album key lower-cases it. ASCII text lower-cases byte by byte;
// the full mapping changes no ASCII letter differently.
void appendLowercased(QByteArrayView utf8, std::string& out)
{
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (const char c : utf8)
            out.push_back((c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c);
        return;
    }
    const QByteArray lowered = UnicodeSQLFunctions::lowercased(QString::fromUtf8(utf8)).toUtf8();
    out.append(lowered.constData(), std::size_t(lowered.size()));
}

// Numbers texts by their lower-cased form, lower-casing each distinct text once.
class LowercaseNumbers {
public:
    int numberOf(QByteArrayView utf8)
    {
        const auto [raw, isNew] = raw_.numberOf(utf8);
        if (isNew) {
            lowercase(utf8, scratch_);
            const auto [number, isNewLowered] = numbers_.numberOf(scratch_);
            if (isNewLowered)
                lowered_.push_back(scratch_);
            ofRaw_.push_back(number);
        }
        return ofRaw_[std::size_t(raw)];
    }
    // As UTF-8; texts lower-case alike exactly when these agree.
    const std::string& lowered(int number) const { return lowered_[std::size_t(number)]; }

private:
    static void lowercase(QByteArrayView utf8, std::string& out)
    {
        out.clear();
        appendLowercased(utf8, out);
    }

    TextNumbers raw_;
    TextNumbers numbers_;
    std::vector<int> ofRaw_;
    std::vector<std::string> lowered_;
    std::string scratch_;
};

// The number of a member's name, noted among the members' names when new.
std::uint32_t noteName(SongMembers& members, TextNumbers& numbers, QByteArrayView name)
{
    const auto [number, isNew] = numbers.numberOf(name);
    if (isNew)
        members.names.push_back(QString::fromUtf8(name));
    return std::uint32_t(number);
}

} // namespace

std::vector<AlbumRow> albumRows(SQLite::Database& db, const Query& query, const std::vector<QString>& arguments,
                                std::optional<int> limit, SongMembers* members)
{
    DirectRows row(db, songStatement(query, false, "s.album_title IS NOT NULL AND s.album_title != ''"), arguments);
    const std::string variousArtists = GroupingSQL::lowercasedVariousArtists().toStdString();
    // Songs mostly come album by album (the listing index's order): the key is made and looked up only
    // when the album title, artist or compilation flag differs from the previous song's.
    KeyNumbers groupOfKey; // numbers groups as `groups` holds them
    std::deque<Group> groups;
    std::string lastTitle;
    std::string lastArtist;
    bool lastCompilation = false;
    std::string key;
    Group* last = nullptr;
    TextNumbers spellings; // the members' names: titles as the songs spell them
    std::uint32_t spelling = 0;
    while (row.step()) {
        const bool compilation = row.int64(cCompilation) != 0;
        const QByteArrayView title = view(row, cAlbumTitle);
        const QByteArrayView artist = compilation ? QByteArrayView() : view(row, cAlbumArtist);
        if (!last || compilation != lastCompilation || title != QByteArrayView(lastTitle) ||
            artist != QByteArrayView(lastArtist)) {
            key.clear();
            appendLowercased(title, key);
            key += "|||";
            if (compilation)
                key += variousArtists;
            else
                appendLowercased(artist, key);
            const auto [number, isNew] = groupOfKey.numberOf(key);
            if (isNew)
                groups.emplace_back().key = key;
            last = &groups[number];
            if (members)
                spelling = noteName(*members, spellings, title);
            lastTitle.assign(title.data(), std::size_t(title.size()));
            lastArtist.assign(artist.data(), std::size_t(artist.size()));
            lastCompilation = compilation;
        }
        if (members)
            members->songs.push_back({SongDigest::of(view(row, cId)), spelling});
        Group& group = *last;
        if (!group.first || group.first->rowComesFirstInAlbum(row))
            group.first = SongPlace::of(row);
        if (row.int64(cCounted) != 0)
            group.addCounted(row);
        group.addMeasure(query, row);
    }

    struct Entry {
        const Group* group;
    };
    std::vector<Entry> entries;
    for (const Group& group : groups) {
        if (group.isListed(query))
            entries.push_back({&group});
    }
    arrange(
        entries, query, limit, [](const Entry& entry) -> const QByteArray& { return *entry.group->first->albumTitle; },
        [](const Entry& entry) { return std::string_view(entry.group->key); });

    std::vector<std::optional<QUrl>> urls = representativeURLs(db, entries);
    std::vector<AlbumRow> rows;
    rows.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Group& group = *entries[index].group;
        AlbumRow row;
        row.title = QString::fromUtf8(*group.first->albumTitle);
        row.isCompilation = group.compilation == 1;
        row.albumArtistName = AlbumRow::displayArtistName(
            group.albumArtist ? std::optional<QString>(QString::fromUtf8(*group.albumArtist)) : std::nullopt,
            row.isCompilation);
        row.trackCount = int(group.counted);
        if (group.year)
            row.releaseYear = int(*group.year);
        row.representativeSongID = QString::fromUtf8(group.first->id);
        row.representativeAssetURL = std::move(urls[index]);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ArtistRow> artistRows(SQLite::Database& db, const Query& query, const std::vector<QString>& arguments,
                                  std::optional<int> limit, SongMembers* members)
{
    const std::string resolved = GroupingSQL::resolvedArtist("s.");
    // Valid artists come from every song that names one. When the listing reads those songs they are
    // found in the same pass; otherwise SQLite finds them.
    const bool readsEverySong = (query.join.empty() && query.songFilter.empty()) || query.keepsWholeArtists;
    DirectRows row(
        db, readsEverySong
                ? songStatement(query, true, "1")
                : "WITH " + std::string(GroupingSQL::validArtists) + "\n" +
                      songStatement(query, true, resolved + " IN (SELECT name FROM valid_artists)"),
        arguments);
    TextNumbers names;
    LowercaseNumbers titles;
    std::deque<Group> groups;
    std::vector<std::string> groupNames;
    while (row.step()) {
        if (row.isNull(cResolvedArtist))
            continue;
        const QByteArrayView name = view(row, cResolvedArtist);
        const auto [number, isNew] = names.numberOf(name);
        if (isNew) {
            groups.emplace_back();
            groupNames.emplace_back(name.data(), std::size_t(name.size()));
        }
        if (members)
            members->songs.push_back({SongDigest::of(view(row, cId)), std::uint32_t(number)});
        Group& group = groups[std::size_t(number)];
        if (!readsEverySong || row.int64(cNamesArtist) != 0)
            group.validArtist = true;
        if (!group.first || group.first->rowComesFirstForArtist(row))
            group.first = SongPlace::of(row);
        if (row.int64(cCounted) != 0) {
            group.addCounted(row);
            const QByteArrayView title = view(row, cAlbumTitle);
            if (!title.isEmpty() && row.int64(cCompilation) == 0) {
                const int lowered = titles.numberOf(title);
                if (group.ownAlbumTitles.empty() || group.ownAlbumTitles.back() != lowered)
                    group.ownAlbumTitles.push_back(lowered);
            }
        }
        group.addMeasure(query, row);
    }

    struct Entry {
        const std::string* name;
        Group* group;
    };
    std::vector<Entry> entries;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        if (groups[index].validArtist && groups[index].isListed(query))
            entries.push_back({&groupNames[index], &groups[index]});
    }
    arrange(
        entries, query, limit,
        [](const Entry& entry) { return QByteArray::fromRawData(entry.name->data(), qsizetype(entry.name->size())); },
        [](const Entry& entry) { return std::string_view(*entry.name); });
    if (members) {
        for (const std::string& name : groupNames)
            members->names.push_back(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }

    std::vector<std::optional<QUrl>> urls = representativeURLs(db, entries);
    std::vector<ArtistRow> rows;
    rows.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Entry& entry = entries[index];
        Group& group = *entry.group;
        // Titles that differ only in case are one album, as they are one album key.
        std::vector<int>& albums = group.ownAlbumTitles;
        std::sort(albums.begin(), albums.end());
        const auto albumCount = std::unique(albums.begin(), albums.end()) - albums.begin();
        rows.push_back({QString::fromUtf8(entry.name->data(), qsizetype(entry.name->size())), int(group.counted),
                        int(albumCount), QString::fromUtf8(group.first->id), std::move(urls[index])});
    }
    return rows;
}

} // namespace Tolva::GroupedListing
