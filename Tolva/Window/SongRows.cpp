/*
 * Turns songs into text rows and narrows those rows by a query. build folds each row's texts once,
 * so filter has only the query to fold before it compares strings; both give shared, read-only
 * lists that can pass between threads without copying.
 */
#include "Tolva/Window/SongRows.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/SearchFolding.h"

#include <algorithm>

namespace Tolva {

SongRowList SongRows::build(const SongList& songs)
{
    auto rows = std::make_shared<std::vector<SongRow>>();
    rows->reserve(songs.size());
    for (const SongPtr& song : songs) {
        // Null songs get no row, so row numbers can differ from places in the input.
        if (!song)
            continue;
        SongRow row{song, song->title().value_or(QString()), song->artistName().value_or(QString()),
                    song->albumTitle().value_or(QString()), {}};
        // The line breaks keep a word from matching across two texts, as "uen" would in Blue
        // directly followed by Nina.
        row.folded = foldedForSearch(row.title + QLatin1Char('\n') + row.artist + QLatin1Char('\n') + row.album);
        rows->push_back(std::move(row));
    }
    return rows;
}

SongRowList SongRows::filter(const SongRowList& rows, const QString& query)
{
    const QStringList words = foldedForSearch(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Hands back the same list uncopied, a null one included.
    if (!rows || words.isEmpty())
        return rows;
    auto found = std::make_shared<std::vector<SongRow>>();
    std::copy_if(rows->begin(), rows->end(), std::back_inserter(*found), [&words](const SongRow& row) {
        // The words may match in different texts and in another order than typed, and also inside
        // longer words.
        return std::all_of(words.begin(), words.end(), [&row](const QString& word) { return row.folded.contains(word); });
    });
    return found;
}

} // namespace Tolva
