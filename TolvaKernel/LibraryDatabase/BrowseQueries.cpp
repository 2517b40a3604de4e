#include "TolvaKernel/LibraryDatabase/BrowseQueries.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/CollationOrder.h"
#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/LibraryCollator.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <QSet>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>


namespace Tolva {

namespace {

// Appends the songs whose `column` is one of `values`, skipping songs already in `songs`.
void appendSongsWhereIn(SQLite::Database& db, const char* column, const std::vector<QString>& values,
                        std::vector<SongRecord>& songs, QSet<QString>& seen)
{
    DatabaseAccess::forEachIdBatch(values, [&](std::span<const QString> batch, const std::string& markers) {
        SQLite::Statement statement(db, "SELECT * FROM songs WHERE " + std::string(column) + " IN (" + markers + ")");
        DatabaseAccess::bindTexts(statement, batch);
        for (SongRecord& song : SongRecord::decodeAll(statement)) {
            if (!seen.contains(song.id)) {
                seen.insert(song.id);
                songs.push_back(std::move(song));
            }
        }
    });
}

} // namespace

namespace {

// The sort keys of the sortable forms of texts that repeat (artists, albums), found by their UTF-8.
// The last text is remembered, as the songs of one album come one after the other.
class RepeatedTermKeys {
public:
    std::string_view keyOf(std::string_view utf8)
    {
        if (last_ && utf8 == last_->first)
            return last_->second;
        auto found = keys_.find(utf8);
        if (found == keys_.end()) {
            std::string key;
            LibraryCollator::forThisThread().appendSortKey(
                UnicodeSQLFunctions::sortableTransform(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))), key);
            found = keys_.emplace(std::string(utf8), std::move(key)).first;
        }
        last_ = &*found; // nodes do not move
        return last_->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> keys_;
    const std::pair<const std::string, std::string>* last_ = nullptr;
};

// The identifiers "s.id NOT IN (SELECT song_id FROM user_metadata WHERE is_hidden != 0)" leaves out,
// with that test's NULL rules: a NULL among them leaves out every song, and a NULL identifier is left
// out unless nothing is hidden. Text and blob values never match each other.
class HiddenSongs {
public:
    explicit HiddenSongs(SQLite::Database& db)
    {
        DirectRows hidden(db, "SELECT song_id, typeof(song_id) = 'blob' FROM user_metadata WHERE is_hidden != 0");
        while (hidden.step()) {
            if (hidden.isNull(0))
                hidesAll_ = true;
            else
                ids_.emplace(marked(hidden.int64(1) != 0, hidden.text(0)));
        }
    }

    bool hides(const DirectRows& songs, int index)
    {
        if (hidesAll_)
            return true;
        if (ids_.empty())
            return false;
        const int type = sqlite3_column_type(songs.handle(), index);
        if (type == SQLITE_NULL)
            return true;
        return ids_.contains(marked(type == SQLITE_BLOB, songs.text(index)));
    }

private:
    std::string_view marked(bool isBlob, std::string_view id)
    {
        scratch_.assign(1, isBlob ? 'b' : 't').append(id);
        return scratch_;
    }

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> ids_;
    std::string scratch_;
    bool hidesAll_ = false;
};

} // namespace

std::vector<BrowseQueries::SongSortKey> BrowseQueries::songSortKeys() const
{
    struct Listing {
        std::vector<SongSortKey> keys;    // in table order, for now
        CollationOrder::RowKeys order;   // the ORDER BY terms of each key
    };
    Listing listing = CatalogueQuery::read(access_, "songSortKeys", [](SQLite::Database& db) {
        // Visible songs: the few hidden ones are set aside once, by identifier, instead of testing every
        // song against user data in SQL. The key text is joined here in one reused buffer rather than by
        // SQLite per row.
        HiddenSongs hidden(db);
        DirectRows songs(db, R"sql(SELECT s.id,
       COALESCE(s.title, ''),
       COALESCE(s.album_artist_name, s.artist_name, ''),
       COALESCE(s.album_title, ''),
       s.sortable_title
FROM songs s)sql");
        Listing read;
        RepeatedTermKeys artists;
        RepeatedTermKeys albums;
        std::string joined;
        while (songs.step()) {
            if (hidden.hides(songs, 0))
                continue;
            if (songs.isNull(4))
                throw LibraryDatabaseError(LibraryDatabaseErrorCode::decodingFailed, QStringLiteral("songSortKeys"),
                                           QStringLiteral("sortable_title is NULL"));
            if (songs.isNull(0))
                throw LibraryDatabaseError(LibraryDatabaseErrorCode::decodingFailed, QStringLiteral("decoding a row"),
                                           QStringLiteral("column id is NULL"));
            const std::string_view artist = songs.text(2);
            const std::string_view album = songs.text(3);
            // "ORDER BY s.sortable_title COLLATE unicode_caseinsensitive, sort_artist COLLATE
            // unicode_sortable, sort_album COLLATE unicode_sortable": the sortable collation is the
            // case-insensitive one on the texts without their sort prefix.
            read.order.beginRow();
            read.order.appendTermOfUtf8(songs.text(4));
            read.order.appendTermKey(artists.keyOf(artist));
            read.order.appendTermKey(albums.keyOf(album));
            const std::string_view title = songs.text(1);
            joined.assign(title).append(1, '\t').append(artist).append(1, '\t').append(album);
            const std::string_view id = songs.text(0);
            read.keys.push_back({QString::fromUtf8(id.data(), qsizetype(id.size())),
                                 QString::fromUtf8(joined.data(), qsizetype(joined.size()))});
        }
        return read;
    });

    CollationOrder::applyOrder(listing.keys, listing.order.order());
    return std::move(listing.keys);
}

std::vector<BrowseQueries::AlbumKeyAndTitle> BrowseQueries::albumKeysSortedByTitle() const
{
    static const std::string sql = "SELECT " + GroupingSQL::albumKey("") + R"sql( AS album_key,
       album_title AS title
FROM songs
WHERE album_title IS NOT NULL AND album_title != ''
GROUP BY album_key
ORDER BY title COLLATE unicode_sortable)sql";
    return CatalogueQuery::read(access_, "albumKeysSortedByTitle", [](SQLite::Database& db) {
        SQLite::Statement statement = CatalogueQuery::prepared(db, sql, GroupingSQL::lowercasedVariousArtists());
        std::vector<AlbumKeyAndTitle> albums;
        while (statement.executeStep())
            albums.push_back({RowCoding::requiredText(statement, 0, "album_key"),
                              RowCoding::requiredText(statement, 1, "title")});
        return albums;
    });
}

std::vector<BrowseQueries::AlbumKeyWithArtist> BrowseQueries::albumKeysWithArtist() const
{
    static const std::string sql = "SELECT " + GroupingSQL::albumKey("s.") + R"sql( AS album_key,
       CASE WHEN s.is_part_of_compilation THEN ?2 ELSE COALESCE(s.album_artist_name, '') END AS resolved_artist,
       s.album_title AS title,
       MIN(s.year_released) AS release_year
FROM songs s
WHERE s.album_title IS NOT NULL AND s.album_title != ''
GROUP BY album_key
ORDER BY resolved_artist COLLATE unicode_sortable, title COLLATE unicode_sortable)sql";
    return CatalogueQuery::read(access_, "albumKeysWithArtist", [](SQLite::Database& db) {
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
    static const std::string sql = "WITH " + std::string(GroupingSQL::validArtists) + R"sql(,
resolved AS (
    SELECT )sql" + GroupingSQL::resolvedArtist("") + R"sql( AS resolved_artist FROM songs
)
SELECT resolved_artist
FROM resolved
WHERE resolved_artist IN (SELECT name FROM valid_artists)
GROUP BY resolved_artist
ORDER BY resolved_artist COLLATE unicode_sortable)sql";
    return CatalogueQuery::read(access_, "artistNames",
                                [](SQLite::Database& db) { return CatalogueQuery::texts(db, sql); });
}

std::vector<SongRecord> BrowseQueries::recentlyAddedFileSongs() const
{
    return CatalogueQuery::read(access_, "recentlyAddedFileSongs", [](SQLite::Database& db) {
        return CatalogueQuery::songRecords(
            db, "SELECT * FROM songs WHERE is_system_library_item = 0 ORDER BY date_added DESC, id");
    });
}

std::vector<SongRecord> BrowseQueries::systemLibrarySongs() const
{
    return CatalogueQuery::read(access_, "systemLibrarySongs", [](SQLite::Database& db) {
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
        urlTexts.push_back(url.toString(QUrl::FullyEncoded));
        if (folder) {
            if (auto relative = StoredSongURL::relativePath(*folder, url))
                relativeNames.push_back(std::move(*relative));
        }
    }
    return CatalogueQuery::read(access_, "songRecordsMatchingAssetURLs", [&](SQLite::Database& db) {
        std::vector<SongRecord> songs;
        QSet<QString> seen;
        appendSongsWhereIn(db, "filename", relativeNames, songs, seen);
        appendSongsWhereIn(db, "asset_url", urlTexts, songs, seen);
        return songs;
    });
}

std::vector<QUrl> BrowseQueries::allAssetURLs() const
{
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
