#include "TolvaKernel/LibraryDatabase/GroupedListing.h"

#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <SQLiteCpp/Statement.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace Tolva::GroupedListing {

namespace {

// Columns of the per-song statement.
enum Column { cRowid, cAlbumTitle, cAlbumArtist, cResolvedArtist, cCompilation, cYear, cDisc, cTrack, cId, cCounted, cMeasure };

std::string songStatement(const Query& query, const std::string& filter)
{
    std::string sql = "SELECT s.rowid, s.album_title, s.album_artist_name, " + GroupingSQL::resolvedArtist("s.") +
                      ", s.is_part_of_compilation, s.year_released, s.disc_number, s.album_track_number, s.id, (" +
                      query.counted + ")";
    if (query.measure != Measure::none)
        sql += ", (" + query.measureExpression + ")";
    return sql + "\nFROM songs s " + query.join + "\nWHERE " + filter + query.songFilter;
}

std::optional<QByteArray> bytes(const SQLite::Statement& row, int index)
{
    const SQLite::Column column = row.getColumn(index);
    if (column.isNull())
        return std::nullopt;
    return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
}

// The text of a column without copying it; valid until the next step. Empty for NULL.
QByteArrayView view(const SQLite::Statement& row, int index)
{
    const SQLite::Column column = row.getColumn(index);
    return QByteArrayView(static_cast<const char*>(column.getBlob()), column.getBytes());
}

std::optional<qint64> integer(const SQLite::Statement& row, int index)
{
    return RowCoding::optionalInteger(row, index);
}

// SQLite's NOCASE: bytes compared with A to Z folded to a to z, then the shorter text first.
int compareNoCase(const QByteArray& a, const QByteArray& b)
{
    const auto folded = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : int(byte);
    };
    for (qsizetype index = 0; index < std::min(a.size(), b.size()); ++index) {
        if (const int difference = folded(a[index]) - folded(b[index]))
            return difference;
    }
    return int(a.size() - b.size());
}

// A song's place in the order of its group; the first one stands for the group.
struct SongPlace {
    std::optional<QByteArray> albumTitle;
    qint64 disc = 0;
    qint64 track = 0;
    QByteArray id;
    qint64 rowid = 0;

    static SongPlace of(const SQLite::Statement& row)
    {
        return {bytes(row, cAlbumTitle), row.getColumn(cDisc).getInt64(), row.getColumn(cTrack).getInt64(),
                bytes(row, cId).value_or(QByteArray()), row.getColumn(cRowid).getInt64()};
    }
    // Whether the row's song comes before this one in an album (disc, track, identifier); the
    // identifier is read only on a tie.
    bool rowComesFirstInAlbum(const SQLite::Statement& row) const
    {
        const std::pair<qint64, qint64> place(row.getColumn(cDisc).getInt64(), row.getColumn(cTrack).getInt64());
        if (place != std::pair(disc, track))
            return place < std::pair(disc, track);
        return view(row, cId) < QByteArrayView(id);
    }
    // The same for an artist's songs: by album title first (none first, then binary order).
    bool rowComesFirstForArtist(const SQLite::Statement& row) const
    {
        const bool rowHasTitle = !row.isColumnNull(cAlbumTitle);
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

struct Group {
    qint64 counted = 0;
    std::optional<qint64> compilation;     // the largest flag among counted songs
    std::optional<QByteArray> albumArtist; // the smallest album artist among counted songs
    std::optional<qint64> year;            // the earliest year among counted songs
    QSet<QByteArray> ownAlbumTitles;       // artists: titles of counted songs not on compilations
    std::optional<SongPlace> first;
    qint64 measureSum = 0;
    std::optional<QByteArray> measureMaximum;

    void addMeasure(const Query& query, const SQLite::Statement& row)
    {
        if (query.measure == Measure::sum)
            measureSum += integer(row, cMeasure).value_or(0);
        else if (query.measure == Measure::maximum)
            keep(measureMaximum, bytes(row, cMeasure), std::greater<>());
    }

    void addCounted(const SQLite::Statement& row)
    {
        ++counted;
        keep(compilation, integer(row, cCompilation), std::greater<>());
        keep(albumArtist, bytes(row, cAlbumArtist), std::less<>());
        keep(year, integer(row, cYear), std::less<>());
    }

    bool isListed(const Query& query) const
    {
        return counted > 0 && (!query.positiveMeasure || measureSum > 0);
    }
};

// Orders the listed groups and keeps the first `limit`; `text` gives the text a group is ordered by
// under NOCASE.
template <class Entry, class Text>
void arrange(std::vector<Entry>& entries, const Query& query, std::optional<int> limit, Text text)
{
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const Group& ga = *a.group;
        const Group& gb = *b.group;
        switch (query.order) {
        case Order::releaseYearThenTitle:
            if (ga.year != gb.year)
                return ga.year < gb.year;
            return compareNoCase(text(a), text(b)) < 0;
        case Order::measureDescending:
            if (query.measure == Measure::sum)
                return ga.measureSum > gb.measureSum;
            return ga.measureMaximum > gb.measureMaximum;
        case Order::title:
        case Order::name:
            break;
        }
        return compareNoCase(text(a), text(b)) < 0;
    });
    if (limit && *limit >= 0 && std::size_t(*limit) < entries.size())
        entries.resize(std::size_t(*limit));
}

// The representative's stored URL columns, read by rowid for the rows that are listed.
class Representatives {
public:
    explicit Representatives(SQLite::Database& db)
        : statement_(db, "SELECT asset_url, filename, is_system_library_item FROM songs WHERE rowid = ?"),
          folderPath_(StoredSongURL::musicFolderPath())
    {
    }

    std::optional<QUrl> urlOf(const SongPlace& song)
    {
        statement_.reset();
        statement_.bind(1, static_cast<int64_t>(song.rowid));
        if (!statement_.executeStep())
            return std::nullopt;
        return StoredSongURL::resolve(folderPath_, RowCoding::optionalInteger(statement_, 2) == 1,
                                      RowCoding::optionalText(statement_, 1), RowCoding::optionalText(statement_, 0));
    }

private:
    SQLite::Statement statement_;
    std::optional<QString> folderPath_;
};

// The last text lower-cased, kept because the songs of one album mostly come one after the other.
class LowercaseMemo {
public:
    const QString& of(QByteArrayView utf8)
    {
        if (!valid_ || utf8 != QByteArrayView(last_)) {
            last_ = utf8.toByteArray();
            lowered_ = UnicodeSQLFunctions::lowercased(QString::fromUtf8(utf8));
            valid_ = true;
        }
        return lowered_;
    }

private:
    bool valid_ = false;
    QByteArray last_;
    QString lowered_;
};

SQLite::Statement prepared(SQLite::Database& db, const std::string& sql, const std::vector<QString>& arguments)
{
    SQLite::Statement statement(db, sql);
    DatabaseAccess::bindTexts(statement, arguments);
    return statement;
}

} // namespace

std::vector<AlbumRow> albumRows(SQLite::Database& db, const Query& query, const std::vector<QString>& arguments,
                                std::optional<int> limit)
{
    SQLite::Statement songs =
        prepared(db, songStatement(query, "s.album_title IS NOT NULL AND s.album_title != ''"), arguments);
    const QString separator = QStringLiteral("|||");
    const QString variousArtists = GroupingSQL::lowercasedVariousArtists();
    LowercaseMemo titles;
    LowercaseMemo artists;
    QHash<QString, Group> groups;
    while (songs.executeStep()) {
        const bool compilation = songs.getColumn(cCompilation).getInt64() != 0;
        const QString key = titles.of(view(songs, cAlbumTitle)) + separator +
                            (compilation ? variousArtists : artists.of(view(songs, cAlbumArtist)));
        Group& group = groups[key];
        if (!group.first || group.first->rowComesFirstInAlbum(songs))
            group.first = SongPlace::of(songs);
        if (songs.getColumn(cCounted).getInt64() != 0)
            group.addCounted(songs);
        group.addMeasure(query, songs);
    }

    struct Entry {
        const Group* group;
    };
    std::vector<Entry> entries;
    for (const Group& group : std::as_const(groups)) {
        if (group.isListed(query))
            entries.push_back({&group});
    }
    arrange(entries, query, limit, [](const Entry& entry) -> const QByteArray& { return *entry.group->first->albumTitle; });

    Representatives representatives(db);
    std::vector<AlbumRow> rows;
    rows.reserve(entries.size());
    for (const Entry& entry : entries) {
        const Group& group = *entry.group;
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
        row.representativeAssetURL = representatives.urlOf(*group.first);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ArtistRow> artistRows(SQLite::Database& db, const Query& query, std::optional<int> limit)
{
    const std::string resolved = GroupingSQL::resolvedArtist("s.");
    SQLite::Statement songs(db, "WITH " + std::string(GroupingSQL::validArtists) + "\n" +
                                    songStatement(query, resolved + " IN (SELECT name FROM valid_artists)"));
    QHash<QByteArray, Group> groups;
    while (songs.executeStep()) {
        Group& group = groups[view(songs, cResolvedArtist).toByteArray()];
        if (!group.first || group.first->rowComesFirstForArtist(songs))
            group.first = SongPlace::of(songs);
        if (songs.getColumn(cCounted).getInt64() != 0) {
            group.addCounted(songs);
            const auto title = bytes(songs, cAlbumTitle);
            if (title && !title->isEmpty() && songs.getColumn(cCompilation).getInt64() == 0)
                group.ownAlbumTitles.insert(*title);
        }
        group.addMeasure(query, songs);
    }

    struct Entry {
        QByteArray name;
        const Group* group;
    };
    std::vector<Entry> entries;
    for (auto found = groups.cbegin(); found != groups.cend(); ++found) {
        if (found->isListed(query))
            entries.push_back({found.key(), &found.value()});
    }
    arrange(entries, query, limit, [](const Entry& entry) -> const QByteArray& { return entry.name; });

    Representatives representatives(db);
    std::vector<ArtistRow> rows;
    rows.reserve(entries.size());
    for (const Entry& entry : entries) {
        const Group& group = *entry.group;
        // Titles that differ only in case are one album, as they are one album key.
        QSet<QString> albums;
        for (const QByteArray& title : group.ownAlbumTitles)
            albums.insert(UnicodeSQLFunctions::lowercased(QString::fromUtf8(title)));
        rows.push_back({QString::fromUtf8(entry.name), int(group.counted), int(albums.size()),
                        QString::fromUtf8(group.first->id), representatives.urlOf(*group.first)});
    }
    return rows;
}

} // namespace Tolva::GroupedListing
