#include "TolvaKernel/LibraryDatabase/AlbumArtistGrouping.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/GroupedListing.h"
#include "TolvaKernel/LibraryDatabase/GroupNames.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"

#include <SQLiteCpp/Statement.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace Tolva {

std::string AlbumArtistGrouping::albumKeyExpression(const std::string& prefix)
{
    if (prefix != "" && prefix != "s.")
        throw LibraryDatabaseError(LibraryDatabaseErrorCode::invalidArgument, QStringLiteral("albumKeyExpression"),
                                   QStringLiteral("unknown table qualifier %1").arg(QString::fromStdString(prefix)));
    return GroupingSQL::albumKey(prefix.c_str());
}

std::vector<AlbumRow> AlbumArtistGrouping::allAlbumRows(SongMembers* members) const
{
    return CatalogueQuery::read(access_, "allAlbumRows", [&](SQLite::Database& db) {
        return GroupedListing::albumRows(db, {.order = GroupedListing::Order::title}, {}, std::nullopt, members);
    });
}

std::vector<ArtistRow> AlbumArtistGrouping::allArtistRows(SongMembers* members) const
{
    return CatalogueQuery::read(access_, "allArtistRows", [&](SQLite::Database& db) {
        return GroupedListing::artistRows(db, {.order = GroupedListing::Order::name}, {}, std::nullopt, members);
    });
}

QString AlbumArtistGrouping::namesAsJsonArray(const std::vector<QString>& names)
{
    QJsonArray array;
    for (const QString& name : names)
        array.append(name);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The songs of the albums are found through the listing index by title, exactly as stored, so only
// those songs are read.
std::vector<AlbumRow> AlbumArtistGrouping::albumRowsOfTitles(SQLite::Database& db, const std::vector<QString>& titles)
{
    if (titles.empty())
        return {};
    return GroupedListing::albumRows(
        db, {.songFilter = " AND s.album_title IN (SELECT value FROM json_each(?1))", .order = GroupedListing::Order::title},
        {namesAsJsonArray(titles)});
}

// A song that makes a name a valid artist resolves to that name, so it is read whenever the name is:
// the valid artists are found in the same pass.
std::vector<ArtistRow> AlbumArtistGrouping::artistRowsOfNames(SQLite::Database& db, const std::vector<QString>& names)
{
    if (names.empty())
        return {};
    const std::string filter = " AND (" + GroupingSQL::resolvedArtist("s.") + ") IN (SELECT value FROM json_each(?1))";
    return GroupedListing::artistRows(
        db, {.songFilter = filter, .order = GroupedListing::Order::name, .keepsWholeArtists = true}, {namesAsJsonArray(names)});
}

namespace {

// The songs of one lower-cased title, each found by its title as stored (any spelling of it) through
// the listing index. Each distinct title is lower-cased once, not each song's: the LIMIT keeps SQLite
// from moving the comparison into the DISTINCT read.
const char* const songsOfLoweredTitle =
    " AND s.album_title IN (SELECT title FROM (SELECT DISTINCT album_title AS title FROM songs WHERE "
    "album_title IS NOT NULL LIMIT -1) WHERE unicode_lower(CAST(title AS TEXT)) = ?1)";

} // namespace

std::optional<AlbumRow> AlbumArtistGrouping::albumRowOfKey(const QString& loweredTitle, const QString& albumKey) const
{
    return CatalogueQuery::read(access_, "albumRowOfKey", [&](SQLite::Database& db) -> std::optional<AlbumRow> {
        if (const auto stored = StoredGroupRows::albumsOfKey(db, loweredTitle, albumKey))
            return stored->empty() ? std::nullopt : std::optional(stored->front().resolved());
        for (AlbumRow& row : GroupedListing::albumRows(db, {.songFilter = songsOfLoweredTitle}, {loweredTitle})) {
            if (row.key() == albumKey)
                return std::move(row);
        }
        return std::nullopt;
    });
}

// A name is an artist when a song outside compilations has it as album artist; such a song resolves
// to it, so the resolved-artist index finds it. Until an upgrade has built that index, the album-artist
// index of every library narrows the search to the name in any case: rows are asked for this while they
// are painted.
namespace {

const std::string& hasArtistNamedSQL()
{
    static const std::string sql = "SELECT EXISTS (SELECT 1 FROM songs WHERE " + GroupingSQL::resolvedArtist("") +
                                   " = ?1 AND is_part_of_compilation = 0 AND album_artist_name != ''"
                                   " AND album_artist_name = ?1 COLLATE NOCASE)";
    return sql;
}

} // namespace

bool AlbumArtistGrouping::hasArtistNamed(const QString& name) const
{
    return hasArtistsNamed({name}).front();
}

std::vector<bool> AlbumArtistGrouping::hasArtistsNamed(const std::vector<QString>& names) const
{
    if (names.empty())
        return {};
    return CatalogueQuery::read(access_, "hasArtistNamed", [&](SQLite::Database& db) {
        // One statement for every name: a search asks for the artists of thousands of albums.
        SQLite::Statement statement(db, hasArtistNamedSQL());
        std::vector<bool> named;
        named.reserve(names.size());
        for (const QString& name : names) {
            RowCoding::bind(statement, 1, name);
            statement.executeStep();
            named.push_back(statement.getColumn(0).getInt() != 0);
            statement.reset();
        }
        return named;
    });
}

namespace {

std::vector<AlbumArtistGrouping::SongNames> songNames(SQLite::Database& db, const std::vector<QString>& ids)
{
    std::vector<AlbumArtistGrouping::SongNames> songs;
    if (ids.empty())
        return songs;
    DirectRows row(db, "SELECT id, album_title, " + GroupingSQL::resolvedArtist("") +
                           " FROM songs WHERE id IN (SELECT value FROM json_each(?1))",
                   {AlbumArtistGrouping::namesAsJsonArray(ids)});
    const auto text = [&](int index) {
        if (row.isNull(index))
            return std::optional<QString>();
        const std::string_view bytes = row.text(index);
        return std::optional<QString>(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    };
    while (row.step())
        songs.push_back({text(0).value_or(QString()), text(1), text(2)});
    return songs;
}

} // namespace

std::vector<AlbumRow> AlbumArtistGrouping::albumRowsAfter(const std::vector<QString>& ids,
                                                          const NamesToRead& titlesToRead) const
{
    return CatalogueQuery::read(access_, "albumRowsAfter", [&](SQLite::Database& db) {
        return albumRowsOfTitles(db, titlesToRead(songNames(db, ids)));
    });
}

std::vector<ArtistRow> AlbumArtistGrouping::artistRowsAfter(const std::vector<QString>& ids,
                                                            const NamesToRead& namesToRead) const
{
    return CatalogueQuery::read(access_, "artistRowsAfter", [&](SQLite::Database& db) {
        return artistRowsOfNames(db, namesToRead(songNames(db, ids)));
    });
}

std::vector<AlbumRow> AlbumArtistGrouping::albumRowsWithTitleContaining(const QString& folded) const
{
    return CatalogueQuery::read(access_, "albumRowsWithTitleContaining", [&](SQLite::Database& db) {
        return albumRowsOfTitles(db, GroupNames::read(db).albumTitlesContaining(folded));
    });
}

std::vector<ArtistRow> AlbumArtistGrouping::artistRowsWithNameContaining(const QString& folded) const
{
    return CatalogueQuery::read(access_, "artistRowsWithNameContaining", [&](SQLite::Database& db) {
        return artistRowsOfNames(db, GroupNames::read(db).artistNamesContaining(folded));
    });
}

std::vector<AlbumRow> AlbumArtistGrouping::albumRowsWithTitles(const std::vector<QString>& titles) const
{
    if (titles.empty())
        return {};
    return CatalogueQuery::read(access_, "albumRowsWithTitles",
                                [&](SQLite::Database& db) { return albumRowsOfTitles(db, titles); });
}

std::vector<ArtistRow> AlbumArtistGrouping::artistRowsNamed(const std::vector<QString>& names) const
{
    if (names.empty())
        return {};
    return CatalogueQuery::read(access_, "artistRowsNamed",
                                [&](SQLite::Database& db) { return artistRowsOfNames(db, names); });
}

} // namespace Tolva
