/*
 * Answers the library's browse listings, each inside one CatalogueQuery::read, so that a listing
 * sees one state of the database and its failures carry its name. The title-ordered song list
 * comes from stored order keys: forEachSongSortKey streams it, songSortKeys collects that stream,
 * and placeSongs delivers selected songs with the keys needed to fit them into an existing list.
 * Both paths must apply the same hiding rules and build the same keys, or an updated list would
 * differ from a fresh one. The remaining listings run their own SQL or pass the work to
 * SectionListings.
 */
#include "TolvaKernel/LibraryDatabase/BrowseQueries.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/SectionListings.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"
#include "TolvaKernel/LibraryDatabase/TitleOrderKeyFill.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <QSet>

#include <algorithm>
#include <string>
#include <string_view>


namespace Tolva {

namespace {

// Appends the songs whose `column` is one of `values`, skipping songs already in `songs`.
void appendSongsWhereIn(SQLite::Database& db, const char* column, const std::vector<QString>& values,
                        std::vector<SongRecord>& songs, QSet<QString>& seen)
{
    // The column name becomes part of the SQL text, so it must be a fixed name from the code,
    // while the values are bound. The seen set outlives the batches and the call, so a song found
    // by an earlier batch or through another column is not added again.
    DatabaseAccess::forEachIdBatch(values, [&](std::span<const QString> batch, const std::string& markers) {
        SQLite::Statement statement(db, "SELECT * FROM songs WHERE " + std::string(column) + " IN (" + markers + ")");
        DatabaseAccess::bindTexts(statement, batch);
        for (SongRecord& song : SongRecord::decodeAll(db, statement)) {
            if (!seen.contains(song.id)) {
                seen.insert(song.id);
                songs.push_back(std::move(song));
            }
        }
    });
}

} // namespace

namespace {

// The songs "s.id NOT IN (SELECT song_id FROM user_metadata WHERE is_hidden != 0)" leaves out, by
// rowid, with that test's NULL rules: a NULL among the hidden identifiers leaves out every song, and a
// song without identifier is left out when anything is hidden.
class HiddenSongs {
public:
    explicit HiddenSongs(SQLite::Database& db)
    {
        DirectRows counts(db, "SELECT count(*), count(song_id) FROM user_metadata WHERE is_hidden != 0");
        counts.step();
        anyHidden_ = counts.int64(0) > 0;
        // count(*) counts the hidden rows and count(song_id) only those with an identifier. Three
        // hidden rows, one of them without identifier, give 3 and 2, and the difference means that
        // every song is left out.
        hidesAll_ = counts.int64(0) != counts.int64(1);
        if (!anyHidden_ || hidesAll_)
            return;
        DirectRows hidden(db, "SELECT rowid FROM songs WHERE id IN "
                              "(SELECT song_id FROM user_metadata WHERE is_hidden != 0)");
        while (hidden.step())
            rowids_.push_back(hidden.int64(0));
        // hides() uses a binary search, which needs ascending rowids.
        std::sort(rowids_.begin(), rowids_.end());
    }

    bool hidesAll() const { return hidesAll_; }
    bool hidesSongWithoutId() const { return anyHidden_; }
    bool hides(qint64 rowid) const
    {
        return !rowids_.empty() && std::binary_search(rowids_.begin(), rowids_.end(), rowid);
    }

private:
    std::vector<qint64> rowids_;
    bool anyHidden_ = false;
    bool hidesAll_ = false;
};

} // namespace

namespace {

// Positions in the SELECT list of sortKeyColumns; the two must change together. cKey stays last
// because placeSongs appends one more column and reads it at cKey + 1.
enum { cRowid, cId, cTitle, cAlbumArtist, cArtist, cAlbum, cKey };
// The columns, the key as reads take it (see TitleOrderKeyFill) last.
std::string sortKeyColumns(SQLite::Database& db)
{
    return "SELECT rowid, id, title, album_artist_name, artist_name, album_title, " + TitleOrderKeyFill::keyOf(db);
}

// The key of a row read with sortKeyColumns (title, artist, album with tabs between) into `joined`.
void joinKey(const DirectRows& row, std::string& joined)
{
    // The track artist steps in only when the album artist is NULL; an album artist stored as
    // empty text is kept as it is.
    const std::string_view artist = row.text(row.isNull(cAlbumArtist) ? cArtist : cAlbumArtist);
    joined.assign(row.text(cTitle)).append(1, '\t').append(artist).append(1, '\t').append(row.text(cAlbum));
}

// The song of a row read with sortKeyColumns; `joined` is scratch space kept between rows.
BrowseQueries::SongSortKey sortKeyOf(const DirectRows& row, std::string& joined)
{
    joinKey(row, joined);
    const std::string_view id = row.text(cId);
    return {QString::fromUtf8(id.data(), qsizetype(id.size())), QString::fromUtf8(joined.data(), qsizetype(joined.size())),
            row.int64(cRowid)};
}

} // namespace

std::vector<BrowseQueries::SongSortKey> BrowseQueries::songSortKeys() const
{
    std::vector<SongSortKey> keys;
    // The views last only for the duration of the call, so both texts are copied into QStrings
    // here.
    forEachSongSortKey([&keys](std::string_view id, std::string_view key, qint64 rowid) {
        keys.push_back(
            {QString::fromUtf8(id.data(), qsizetype(id.size())), QString::fromUtf8(key.data(), qsizetype(key.size())), rowid});
    });
    return keys;
}

void BrowseQueries::forEachSongSortKey(const SortKeyVisitor& take) const
{
    CatalogueQuery::read(access_, "songSortKeys", [&take](SQLite::Database& db) {
        // Read in the same transaction as the songs, so the rowids collected here still belong to
        // the same songs in the listing below.
        HiddenSongs hidden(db);
        if (hidden.hidesAll())
            return;
        // The stored keys order the songs as "ORDER BY s.sortable_title COLLATE unicode_caseinsensitive,
        // sort_artist COLLATE unicode_sortable, sort_album COLLATE unicode_sortable" would; the covering
        // index hands them over in that order. Songs with equal keys follow table order.
        // While keys wait to be stored, the listing sorts on the keys it computes: its answer stays the same.
        DirectRows songs(db, sortKeyColumns(db).append(" FROM songs ORDER BY ").append(TitleOrderKeyFill::keyOf(db)));
        // The songs of the last key read wait here until a row of another key comes, so that they are
        // handed over in table order; their strings keep their room from one key to the next.
        struct Held {
            // Owns its strings, because the statement has already moved past the row when the
            // group is handed over.
            qint64 rowid = 0;
            std::string id;
            std::string key;
        };
        // Only the first tiedCount entries belong to the current key. Entries behind them are left
        // from larger groups and are overwritten later, so the vector grows to the size of the
        // largest group and no further.
        std::vector<Held> tied;
        std::size_t tiedCount = 0;
        std::string previousKey;
        // Songs of one key that were read with rowids 9, 4 and 7 are handed over as 4, 7, 9. With
        // no song waiting this does nothing, which covers the first row and an empty table.
        const auto handOverTied = [&] {
            const auto end = tied.begin() + std::ptrdiff_t(tiedCount);
            if (tiedCount > 1)
                std::sort(tied.begin(), end, [](const Held& a, const Held& b) { return a.rowid < b.rowid; });
            for (auto held = tied.begin(); held != end; ++held)
                take(held->id, held->key, held->rowid);
            tiedCount = 0;
        };
        while (songs.step()) {
            const qint64 rowid = songs.int64(cRowid);
            if (songs.isNull(cId)) {
                // A NULL identifier makes the NOT IN test NULL as soon as anything is hidden, so
                // the song drops out silently. With nothing hidden it would have to be listed,
                // which is impossible without an identifier, so the read fails; the visitor may
                // already have received songs of earlier keys by then.
                if (hidden.hidesSongWithoutId())
                    continue;
                throw LibraryDatabaseError(LibraryDatabaseErrorCode::decodingFailed, QStringLiteral("decoding a row"),
                                           QStringLiteral("column id is NULL"));
            }
            if (hidden.hides(rowid))
                continue;
            const std::string_view key = songs.text(cKey);
            // The rows arrive ordered by key, so a different key means that the waiting group is
            // complete. previousKey keeps its own copy, since the view refers to the current row.
            // A first row with an empty key matches the initial value and simply starts the group.
            if (key != previousKey) {
                handOverTied();
                previousKey.assign(key);
            }
            if (tiedCount == tied.size())
                tied.emplace_back();
            Held& held = tied[tiedCount++];
            held.rowid = rowid;
            held.id.assign(songs.text(cId));
            joinKey(songs, held.key);
        }
        // No further key follows the last group, so it has to be handed over here or its songs
        // would be missing.
        handOverTied();
    });
}

bool BrowseQueries::placeSongs(
    const std::vector<QString>& ids,
    const std::function<void(std::vector<PlacedSongKey> songs, const OrderKeyOfRow& orderKeyOf)>& place) const
{
    return CatalogueQuery::read(access_, "placeSongs", [&](SQLite::Database& db) {
        // As HiddenSongs decides, asking only about these songs: the hidden rows are found through
        // their index instead of a pass over every row of user data.
        DirectRows hidesAll(db, "SELECT EXISTS(SELECT 1 FROM user_metadata WHERE (is_hidden < 0 OR is_hidden > 0) "
                                "AND song_id IS NULL)");
        if (hidesAll.step() && hidesAll.int64(0) != 0)
            return false;
        std::vector<PlacedSongKey> songs;
        std::string joined;
        DatabaseAccess::forEachIdBatch(ids, [&](std::span<const QString> batch, const std::string& markers) {
            std::string sql = sortKeyColumns(db);
            // The flag is computed per song and lands right behind the key column. A song without
            // identifier needs no treatment of its own here, as NULL never matches the IN list.
            sql.append(", EXISTS(SELECT 1 FROM user_metadata m WHERE m.song_id = songs.id AND m.is_hidden != 0) "
                       "FROM songs WHERE id IN (")
                .append(markers)
                .append(")");
            DirectRows rows(db, sql, std::vector<QString>(batch.begin(), batch.end()));
            while (rows.step()) {
                if (rows.int64(cKey + 1) != 0)
                    continue;
                const std::string_view key = rows.text(cKey);
                songs.push_back({sortKeyOf(rows, joined), QByteArray(key.data(), qsizetype(key.size()))});
            }
        });
        // Prepared once and rerun for each rowid asked for. The function given to place refers to
        // this local statement, so it must not be kept or called after place returns.
        DirectRows keyOfRow(db, "SELECT " + TitleOrderKeyFill::keyOf(db) + " FROM songs WHERE rowid = ?");
        place(std::move(songs), [&](qint64 rowid) {
            keyOfRow.rerunWith(1, rowid);
            if (!keyOfRow.step())
                return QByteArray();
            const std::string_view key = keyOfRow.text(0);
            // Copied, because the next rerun of the statement replaces the row that the view
            // points into.
            return QByteArray(key.data(), qsizetype(key.size()));
        });
        return true;
    });
}

std::vector<BrowseQueries::AlbumKeyAndTitle> BrowseQueries::albumKeysSortedByTitle() const
{
    return CatalogueQuery::read(access_, "albumKeysSortedByTitle", SectionListings::albumsByTitle);
}

std::vector<BrowseQueries::AlbumKeyWithArtist> BrowseQueries::albumKeysWithArtist() const
{
    // MIN is the only aggregate, so SQLite takes the bare title and artist columns from the row
    // holding the smallest year. If songs of one key spell the title "Hits" in 1999 and "HITS" in
    // 2004, the album shows "Hits" and 1999. NULL years are ignored unless the whole group has
    // none, and then the release year stays absent.
    static const std::string sql = "SELECT " + GroupingSQL::albumKey("s.") + R"sql( AS album_key,
       CASE WHEN s.is_part_of_compilation THEN ?2 ELSE COALESCE(s.album_artist_name, '') END AS resolved_artist,
       s.album_title AS title,
       MIN(s.year_released) AS release_year
FROM songs s
WHERE s.album_title IS NOT NULL AND s.album_title != ''
GROUP BY album_key
ORDER BY resolved_artist COLLATE unicode_sortable, title COLLATE unicode_sortable)sql";
    return CatalogueQuery::read(access_, "albumKeysWithArtist", [](SQLite::Database& db) {
        // The order of the values matters: the second is the ?2 of the text above, the artist as
        // displayed, while the first, lower-cased, is there for the album key expression.
        SQLite::Statement statement = CatalogueQuery::prepared(db, sql, GroupingSQL::lowercasedVariousArtists(),
                                                               EntityStrings::variousArtists());
        std::vector<AlbumKeyWithArtist> albums;
        while (statement.executeStep()) {
            const auto year = RowCoding::optionalInteger(statement, 3);
            albums.push_back({RowCoding::requiredText(statement, 0, "album_key"),
                              RowCoding::requiredText(statement, 1, "resolved_artist"),
                              RowCoding::requiredText(statement, 2, "title"),
                              year ? std::optional<int>(int(*year)) : std::nullopt});
        }
        return albums;
    });
}

std::vector<QString> BrowseQueries::artistNames() const
{
    return CatalogueQuery::read(access_, "artistNames", SectionListings::artistNames);
}

std::vector<SongRecord> BrowseQueries::recentlyAddedFileSongs() const
{
    return CatalogueQuery::read(access_, "recentlyAddedFileSongs", [](SQLite::Database& db) {
        // The identifier settles the order of songs added at the same time, so repeated reads
        // agree. SQLite ranks NULL lowest, so songs without a date come last.
        return CatalogueQuery::songRecords(
            db, "SELECT * FROM songs WHERE is_system_library_item = 0 ORDER BY date_added DESC, id");
    });
}

std::vector<SongRecord> BrowseQueries::systemLibrarySongs() const
{
    return CatalogueQuery::read(access_, "systemLibrarySongs", [](SQLite::Database& db) {
        // There is no ORDER BY, so callers must not rely on the order of these songs.
        return CatalogueQuery::songRecords(db, "SELECT * FROM songs WHERE is_system_library_item = 1");
    });
}

std::vector<SongRecord> BrowseQueries::songRecordsMatchingAssetURLs(const std::vector<QUrl>& urls) const
{
    if (urls.empty())
        return {};
    const std::optional<QString> folder = StoredSongURL::musicFolderPath();
    std::vector<QString> relativeNames;
    std::vector<QString> urlTexts;
    for (const QUrl& url : urls) {
        // The lookup compares texts exactly, so the URL is written percent-encoded, with a space
        // as %20, and matches only rows stored in that same form.
        urlTexts.push_back(url.toString(QUrl::FullyEncoded));
        if (folder) {
            if (auto relative = StoredSongURL::relativePath(*folder, url))
                relativeNames.push_back(std::move(*relative));
        }
    }
    return CatalogueQuery::read(access_, "songRecordsMatchingAssetURLs", [&](SQLite::Database& db) {
        std::vector<SongRecord> songs;
        QSet<QString> seen;
        // Both lookups share songs and seen: a song found by its file name keeps that place and is
        // skipped when its URL text matches too. The result therefore follows the lookups and not
        // the order of the given URLs.
        appendSongsWhereIn(db, "filename", relativeNames, songs, seen);
        appendSongsWhereIn(db, "asset_url", urlTexts, songs, seen);
        return songs;
    });
}

std::vector<QUrl> BrowseQueries::allAssetURLs() const
{
    // Fetched once before the read, so all relative names in one answer are resolved against the
    // same folder.
    const std::optional<QString> folder = StoredSongURL::musicFolderPath();
    return CatalogueQuery::read(access_, "allAssetURLs", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT filename, asset_url FROM songs WHERE is_system_library_item = 0");
        std::vector<QUrl> urls;
        while (statement.executeStep()) {
            if (auto url = StoredSongURL::resolve(folder, false, RowCoding::optionalText(statement, 0),
                                                  RowCoding::optionalText(statement, 1)))
                urls.push_back(std::move(*url));
        }
        return urls;
    });
}

} // namespace Tolva
