#pragma once

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"
#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"

#include <QString>

#include <vector>

namespace Tolva {

// Albums and artists picked for the home screen, the dynamic lists and the listening statistics, by
// plays, likes, size and chance. Hidden songs count like any other; a song without a user_metadata
// row has never been played and is not liked. Ties keep the order SQLite yields.
class PickQueries {
public:
    explicit PickQueries(const DatabaseAccess& access) : access_(access) {}

    // Album keys.
    std::vector<QString> mostPlayedAlbumKeys(int limit) const;      // played albums, most plays first
    std::vector<QString> albumKeysByEarliestAdded(int limit) const; // by each album's first added song, newest first
    std::vector<QString> albumKeysByPlayCount(int limit) const;     // albums with liked songs, by their plays
    std::vector<QString> randomAlbumKeys(int limit) const;

    // Valid resolved artist names.
    std::vector<QString> mostPlayedArtistNames(int limit) const;
    std::vector<QString> mostLikedArtistNames(int limit) const;
    std::vector<QString> artistNamesBySongCount(int limit) const; // artists with more than one song
    std::vector<QString> randomArtistNames(int limit) const;

    // Grouped rows. The recently played ones count only the songs that have a last-played date; their
    // representative is chosen among all the album's or artist's songs.
    std::vector<AlbumRow> mostPlayedAlbumRows(int limit) const;
    std::vector<AlbumRow> recentlyPlayedAlbumRows(int limit) const;
    std::vector<ArtistRow> mostPlayedArtistRows(int limit) const;
    std::vector<ArtistRow> recentlyPlayedArtistRows(int limit) const;

private:
    const DatabaseAccess& access_;

    std::vector<QString> albumKeysFor(const char* operation, const std::string& sql, int limit) const;
    std::vector<QString> artistNamesFor(const char* operation, const std::string& sql, int limit) const;
};

} // namespace Tolva
