#include "TolvaKernel/LibraryDatabase/SongTitleQueries.h"

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabaseError.h"

#include <QHash>

#include <algorithm>
#include <string>
#include <string_view>

namespace Tolva {

namespace {

#define TOLVA_TITLE_INDEX_COLUMNS                                                                          \
    "SELECT rowid, COALESCE(searchable_string, ''), id, album_title, album_artist_name, artist_name, "     \
    "is_part_of_compilation FROM songs "
// Whole statements are constants: joined at run time, the optimiser misreads the join as an overrun.
constexpr const char* everySongInRowOrder = TOLVA_TITLE_INDEX_COLUMNS "ORDER BY rowid";
constexpr const char* songsWithIdIn = TOLVA_TITLE_INDEX_COLUMNS "WHERE id IN (";
#undef TOLVA_TITLE_INDEX_COLUMNS

// The columns are read through DirectRows: SQLite::Column costs a shared pointer per read, and the
// index reads seven columns of every song.

// The album and artist columns hashed from their stored bytes; a null differs from every text.
std::size_t groupingOf(const DirectRows& row)
{
    std::size_t seed = 0;
    for (int column = 3; column <= 6; ++column) {
        if (row.isNull(column)) {
            seed = qHashMulti(seed, column, -1);
            continue;
        }
        const std::string_view bytes = row.text(column);
        seed = qHashMulti(seed, column, int(bytes.size()), qHashBits(bytes.data(), bytes.size(), seed));
    }
    return seed;
}

// A text column that may not be NULL.
QString requiredTextOf(const DirectRows& row, int index, const char* column)
{
    if (row.isNull(index))
        throw LibraryDatabaseError(LibraryDatabaseErrorCode::decodingFailed, QStringLiteral("decoding a row"),
                                   QStringLiteral("column %1 is NULL").arg(QString::fromUtf8(column)));
    const std::string_view text = row.text(index);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

SongTitleRow rowOf(const DirectRows& row)
{
    return {row.int64(0), requiredTextOf(row, 1, "searchable_string"), requiredTextOf(row, 2, "id"), groupingOf(row)};
}

} // namespace

void SongTitleQueries::forEachRow(SQLite::Database& db, const std::function<void(SongTitleRow&& row)>& take)
{
    DirectRows row(db, everySongInRowOrder);
    while (row.step())
        take(rowOf(row));
}

std::vector<SongTitleRow> SongTitleQueries::rowsOf(SQLite::Database& db, const QSet<QString>& identifiers)
{
    const QList<QString> all = identifiers.values();
    std::vector<SongTitleRow> read;
    DatabaseAccess::forEachIdBatch(all, [&](std::span<const QString> batch, const std::string& placeholders) {
        DirectRows row(db, std::string(songsWithIdIn).append(placeholders).append(1, ')'),
                       std::vector<QString>(batch.begin(), batch.end()));
        while (row.step())
            read.push_back(rowOf(row));
    });
    std::sort(read.begin(), read.end(),
              [](const SongTitleRow& left, const SongTitleRow& right) { return left.rowid < right.rowid; });
    return read;
}

} // namespace Tolva
