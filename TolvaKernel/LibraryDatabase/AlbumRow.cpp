/*
 * Turns the rows of grouped album queries into AlbumRow values and builds the texts by which
 * albums are grouped and matched. decodeAll looks the column positions up once, then steps the
 * statement, and for each row Columns::read fills the album's own fields and the representative
 * reader supplies the rest. read resolves the display artist, which key() later joins to the
 * title, so a compilation's album key carries the various-artists text where makeKey puts the
 * marker.
 */
#include "TolvaKernel/LibraryDatabase/AlbumRow.h"

#include "TolvaKernel/LibraryDatabase/RepresentativeSong.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <QHash>

namespace Tolva {

namespace {

const QString separator = QStringLiteral("|||");

} // namespace

const QString& AlbumRow::compilationMarker()
{
    static const QString marker = QChar(0x0001) + QStringLiteral("__compilation__");
    return marker;
}

std::optional<QString> AlbumRow::makeKey(const std::optional<QString>& title, const std::optional<QString>& artistName,
                                         bool isCompilation)
{
    if (!title || title->isEmpty())
        return std::nullopt;
    // For a compilation the track's artist is ignored, so songs by different artists share one
    // key. Title "Hits" by "Blue" gives "hits|||blue"; flagged as a compilation it gives "hits|||"
    // and the marker, whoever the artist is.
    const QString artist = isCompilation ? compilationMarker()
                                         : UnicodeSQLFunctions::lowercased(artistName.value_or(QString()));
    return UnicodeSQLFunctions::lowercased(*title) + separator + artist;
}

QString AlbumRow::key(const QString& title, const QString& artistName)
{
    return UnicodeSQLFunctions::lowercased(title) + separator + UnicodeSQLFunctions::lowercased(artistName);
}

QString AlbumRow::displayArtistName(const std::optional<QString>& albumArtistName, bool isCompilation)
{
    return isCompilation ? EntityStrings::variousArtists() : albumArtistName.value_or(QString());
}

AlbumRow::Columns::Columns(const SQLite::Statement& statement)
{
    const RowCoding::ColumnIndex columns(statement);
    title_ = columns["title"];
    isCompilation_ = columns["is_compilation"];
    albumArtistName_ = columns["album_artist_name"];
    trackCount_ = columns["track_count"];
    releaseYear_ = columns["release_year"];
}

AlbumRow AlbumRow::Columns::read(const SQLite::Statement& statement) const
{
    AlbumRow row;
    row.title = RowCoding::optionalText(statement, title_).value_or(QString());
    // An absent value compares unequal to 1, so NULL counts as no compilation, as does any other
    // number.
    row.isCompilation = RowCoding::optionalInteger(statement, isCompilation_) == 1;
    // Needs row.isCompilation, so the flag has to be read first.
    row.albumArtistName = displayArtistName(RowCoding::optionalText(statement, albumArtistName_), row.isCompilation);
    row.trackCount = int(RowCoding::optionalInteger(statement, trackCount_).value_or(0));
    if (const auto year = RowCoding::optionalInteger(statement, releaseYear_))
        row.releaseYear = int(*year);
    return row;
}

std::vector<AlbumRow> AlbumRow::decodeAll(SQLite::Statement& statement)
{
    const Columns columns(statement);
    const RepresentativeSong::Reader representatives(statement);

    std::vector<AlbumRow> rows;
    while (statement.executeStep()) {
        AlbumRow row = columns.read(statement);
        const RepresentativeSong representative = representatives.read(statement);
        row.representativeSongID = representative.id;
        row.representativeAssetURL = representative.assetURL;
        rows.push_back(std::move(row));
    }
    return rows;
}

size_t qHash(const AlbumRow& row, size_t seed)
{
    // Covers the same fields as operator==, so equal rows hash alike. The has_value flags tell an
    // absent value from a present one equal to its substitute, such as a year of -1.
    return qHashMulti(seed, row.title, row.albumArtistName, row.isCompilation, row.trackCount,
                      row.releaseYear.value_or(-1), row.releaseYear.has_value(),
                      row.representativeSongID.value_or(QString()), row.representativeSongID.has_value(),
                      row.representativeAssetURL.value_or(QUrl()), row.representativeAssetURL.has_value());
}

} // namespace Tolva
