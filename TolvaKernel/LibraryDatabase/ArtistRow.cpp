/*
 * Decodes grouped artist queries into ArtistRow values and hashes those values. The column
 * positions and the representative reader are set up once from the statement, before the loop
 * steps it, and then serve each row.
 */
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"

#include "TolvaKernel/LibraryDatabase/RepresentativeSong.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include <QHash>

namespace Tolva {

std::vector<ArtistRow> ArtistRow::decodeAll(SQLite::Statement& statement)
{
    const RowCoding::ColumnIndex columns(statement);
    const int name = columns["album_artist_name"];
    const int trackCount = columns["track_count"];
    const int albumCount = columns["album_count"];
    const RepresentativeSong::Reader representatives(statement);

    std::vector<ArtistRow> rows;
    while (statement.executeStep()) {
        ArtistRow row;
        row.name = RowCoding::optionalText(statement, name).value_or(QString());
        row.trackCount = int(RowCoding::optionalInteger(statement, trackCount).value_or(0));
        row.albumCount = int(RowCoding::optionalInteger(statement, albumCount).value_or(0));
        const RepresentativeSong representative = representatives.read(statement);
        row.representativeSongID = representative.id;
        row.representativeAssetURL = representative.assetURL;
        rows.push_back(std::move(row));
    }
    return rows;
}

size_t qHash(const ArtistRow& row, size_t seed)
{
    // Takes in the fields that operator== compares, so equal rows hash alike. Absent optionals are
    // hashed as empty values, and the has_value flags keep them apart from optionals that really
    // hold an empty text or URL.
    return qHashMulti(seed, row.name, row.trackCount, row.albumCount, row.representativeSongID.value_or(QString()),
                      row.representativeSongID.has_value(), row.representativeAssetURL.value_or(QUrl()),
                      row.representativeAssetURL.has_value());
}

} // namespace Tolva
