#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

#include <vector>

namespace Tolva {

// The library's distinct album titles and resolved artist names (see GroupingSQL), each beside its
// fold for search, read in one pass over an index of the listing columns: a few thousand names
// where a library has hundreds of thousands of songs. A search made before the album and artist
// lists exist matches the names here, folding only its query, and then groups the songs of the names
// it found alone (AlbumArtistGrouping::albumRowsWithTitles, artistRowsNamed).
class GroupNames {
public:
    // Runs inside a read.
    static GroupNames read(SQLite::Database& db);

    // The names whose fold contains `folded`, a non-empty text folded the same way (foldedForSearch);
    // each name once, as stored.
    std::vector<QString> albumTitlesContaining(const QString& folded) const { return albums_.containing(folded); }
    std::vector<QString> artistNamesContaining(const QString& folded) const { return artists_.containing(folded); }

    std::size_t albumTitleCount() const { return albums_.names.size(); }
    std::size_t artistNameCount() const { return artists_.names.size(); }

private:
    struct Folded {
        std::vector<QString> names;
        std::vector<QString> folds; // parallel to `names`
        std::vector<QString> containing(const QString& folded) const;
    };
    Folded albums_;
    Folded artists_;
};

} // namespace Tolva
