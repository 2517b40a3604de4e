#include "TolvaKernel/LibraryDatabase/AlbumArtistGrouping.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/GroupedListing.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"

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

// The album key lower-cases the title, so an album's songs all fold alike and the album is grouped
// from the same songs as in the full listing.
std::vector<AlbumRow> AlbumArtistGrouping::albumRowsWithTitleContaining(const QString& folded) const
{
    return CatalogueQuery::read(access_, "albumRowsWithTitleContaining", [&](SQLite::Database& db) {
        return GroupedListing::albumRows(
            db, {.songFilter = " AND unicode_folded_contains(s.album_title, ?1)", .order = GroupedListing::Order::title},
            {folded});
    });
}

// A song that makes a name a valid artist resolves to that name, so it is read whenever the name
// matches: the valid artists are found in the same pass.
std::vector<ArtistRow> AlbumArtistGrouping::artistRowsWithNameContaining(const QString& folded) const
{
    return CatalogueQuery::read(access_, "artistRowsWithNameContaining", [&](SQLite::Database& db) {
        const std::string filter = " AND unicode_folded_contains(" + GroupingSQL::resolvedArtist("s.") + ", ?1)";
        return GroupedListing::artistRows(
            db, {.songFilter = filter, .order = GroupedListing::Order::name, .keepsWholeArtists = true}, {folded});
    });
}

} // namespace Tolva
