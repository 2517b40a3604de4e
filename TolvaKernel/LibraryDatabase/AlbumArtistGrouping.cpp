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

} // namespace Tolva
