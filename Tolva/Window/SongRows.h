#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <memory>
#include <vector>

namespace Tolva {

// The Songs list's rows as plain texts, read from the songs once, off the GUI thread, so painting and
// searching never reach back into the library.
struct SongRow {
    SongPtr song;
    QString title;
    QString artist;
    QString album;
    QString folded; // title, artist and album folded for search
};
using SongRowList = std::shared_ptr<const std::vector<SongRow>>;

namespace SongRows {
SongRowList build(const SongList& songs);
// The rows whose folded texts hold every word of the query (case and diacritics ignored); all rows for
// a query of no words.
SongRowList filter(const SongRowList& rows, const QString& query);
} // namespace SongRows

} // namespace Tolva
