#include "TolvaKernel/LibraryDatabase/AlbumArtistGrouping.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/GroupedListing.h"
#include "TolvaKernel/LibraryDatabase/GroupNames.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"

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

std::vector<AlbumRow> AlbumArtistGrouping::allAlbumRows() const
{
    return CatalogueQuery::read(access_, "allAlbumRows", [](SQLite::Database& db) {
        return GroupedListing::albumRows(db, {.order = GroupedListing::Order::title});
    });
}

std::vector<ArtistRow> AlbumArtistGrouping::allArtistRows() const
{
    return CatalogueQuery::read(access_, "allArtistRows", [](SQLite::Database& db) {
        return GroupedListing::artistRows(db, {.order = GroupedListing::Order::name});
    });
}

namespace {

// The names as one JSON array, for "IN (SELECT value FROM json_each(?1))": one statement whatever
// their number.
QString namesAsJsonArray(const std::vector<QString>& names)
{
    QJsonArray array;
    for (const QString& name : names)
        array.append(name);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The songs of the albums are found through the listing index by title, exactly as stored, so only
// those songs are read.
std::vector<AlbumRow> albumRowsOfTitles(SQLite::Database& db, const std::vector<QString>& titles)
{
    if (titles.empty())
        return {};
    return GroupedListing::albumRows(
        db, {.songFilter = " AND s.album_title IN (SELECT value FROM json_each(?1))", .order = GroupedListing::Order::title},
        {namesAsJsonArray(titles)});
}

// A song that makes a name a valid artist resolves to that name, so it is read whenever the name is:
// the valid artists are found in the same pass.
std::vector<ArtistRow> artistRowsOfNames(SQLite::Database& db, const std::vector<QString>& names)
{
    if (names.empty())
        return {};
    const std::string filter = " AND (" + GroupingSQL::resolvedArtist("s.") + ") IN (SELECT value FROM json_each(?1))";
    return GroupedListing::artistRows(
        db, {.songFilter = filter, .order = GroupedListing::Order::name, .keepsWholeArtists = true}, {namesAsJsonArray(names)});
}

} // namespace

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
