#pragma once

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"
#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/SongMembers.h"

#include <QString>

#include <functional>
#include <optional>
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

    // Every album (songs with an album title, grouped by album key), in ListingOrder's album order.
    // With `members`, each of those songs is noted there under its album title as it spells it.
    std::vector<AlbumRow> allAlbumRows(SongMembers* members = nullptr) const;
    // Every valid artist, in ListingOrder's artist order; names differing only in case are two artists.
    // With `members`, every song with a resolved artist is noted there under that name.
    std::vector<ArtistRow> allArtistRows(SongMembers* members = nullptr) const;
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
    // The same inside a read of the caller's.
    static std::vector<AlbumRow> albumRowsOfTitles(SQLite::Database& db, const std::vector<QString>& titles);
    static std::vector<ArtistRow> artistRowsOfNames(SQLite::Database& db, const std::vector<QString>& names);
    // The texts as one JSON array, for "IN (SELECT value FROM json_each(?))": one statement whatever
    // their number.
    static QString namesAsJsonArray(const std::vector<QString>& names);

    // The row of the album with this key (AlbumRow::key) as the whole listing gives it, none when no
    // album has it; `loweredTitle` is the key's title half. Read from the stored album rows when they
    // answer for that title (StoredGroupRows), else grouped from the songs of that title alone.
    std::optional<AlbumRow> albumRowOfKey(const QString& loweredTitle, const QString& albumKey) const;
    // Whether the whole listing has an artist of exactly this name: one read through the index of the
    // resolved artist.
    bool hasArtistNamed(const QString& name) const;
    // The same for many names in one read, one answer per name in their order.
    std::vector<bool> hasArtistsNamed(const std::vector<QString>& names) const;

    // What places a song in the listings: its album title and resolved artist (see GroupingSQL), as
    // stored; none for NULL.
    struct SongNames {
        QString id;
        std::optional<QString> albumTitle;
        std::optional<QString> resolvedArtist;
    };
    using NamesToRead = std::function<std::vector<QString>(const std::vector<SongNames>&)>;
    // From one snapshot: the names of those of the songs `ids` that are stored, handed to `titlesToRead`
    // (`namesToRead`), and the rows of the albums with the titles (the artists with the names) it answers.
    std::vector<AlbumRow> albumRowsAfter(const std::vector<QString>& ids, const NamesToRead& titlesToRead) const;
    std::vector<ArtistRow> artistRowsAfter(const std::vector<QString>& ids, const NamesToRead& namesToRead) const;

private:
    const DatabaseAccess& access_;
};

} // namespace Tolva
