#pragma once

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"
#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"

#include <string>
#include <vector>

namespace Tolva {

// The full album and artist listings from which the library builds its album and artist entities.
// Hidden and system-library songs belong to their albums and artists like any other.
class AlbumArtistGrouping {
public:
    explicit AlbumArtistGrouping(const DatabaseAccess& access) : access_(access) {}

    // The SQL text of the album key over the table qualifier, "" or "s." (anything else throws
    // LibraryDatabaseError invalidArgument). Its one parameter, ?1, takes the lower-cased
    // various-artists text and comes before every other parameter of a statement.
    static std::string albumKeyExpression(const std::string& prefix);

    // Every album (songs with an album title, grouped by album key), ordered by title under NOCASE.
    std::vector<AlbumRow> allAlbumRows() const;
    // Every valid artist, ordered by name under NOCASE; names differing only in case are two artists.
    std::vector<ArtistRow> allArtistRows() const;
    // The rows of those listings whose title (name) folded for search contains `folded`, a non-empty
    // text folded the same way (foldedForSearch), in the same order; the names are found first
    // (GroupNames) and only their songs are grouped, which answers a search without listing the
    // whole library.
    std::vector<AlbumRow> albumRowsWithTitleContaining(const QString& folded) const;
    std::vector<ArtistRow> artistRowsWithNameContaining(const QString& folded) const;
    // The same for names found already: the rows of the albums with these exact titles (the artists
    // with these exact names), in the order of the whole listings. No names, no read.
    std::vector<AlbumRow> albumRowsWithTitles(const std::vector<QString>& titles) const;
    std::vector<ArtistRow> artistRowsNamed(const std::vector<QString>& names) const;

private:
    const DatabaseAccess& access_;
};

} // namespace Tolva
