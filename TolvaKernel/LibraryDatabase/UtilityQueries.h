#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/PackedIdentifiers.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/SongTotals.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace Tolva {

// The counts and totals of the library and the song lists behind its utility lists. "Visible" means
// the song has no user_metadata row or one whose is_hidden is 0; a song without a row is not liked,
// not hidden, not skipped when shuffling and never played.
//
// The counts over the songs table alone are read from the tallies each song write keeps, and kept from
// one read to the next until a song is written (KeptSongTotals); the hidden songs are looked up by
// their index at every read.
class UtilityQueries {
public:
    // The figures of one snapshot, as the counts below give them one by one.
    struct Totals {
        qint64 visibleSongs = 0;
        double visibleSeconds = 0;
        qint64 bytes = 0;
        qint64 albums = 0;
        qint64 artists = 0;
    };

    explicit UtilityQueries(const DatabaseAccess& access) : access_(access) {}

    Totals totals() const;

    // Counts and totals; each is 0 for an empty library.
    qint64 songCount() const;               // every row, hidden and system-library songs included
    qint64 visibleSongCount() const;
    // Whether any song is visible: stops at the first one instead of counting them all.
    bool hasVisibleSong() const;
    qint64 favoriteSongCount() const;       // hidden liked songs count
    double visibleTotalDuration() const;    // seconds
    qint64 totalFileSize() const;           // bytes
    qint64 fileBasedSongCount() const;
    qint64 albumCount() const;              // as many as allAlbumRows() lists
    qint64 artistCount() const;             // as many as artistNames() lists
    qint64 genreCount() const;              // distinct exact texts
    qint64 composerCount() const;           // distinct exact texts
    qint64 yearCount() const;               // distinct years above 0
    qint64 hiddenSongCount() const;
    qint64 skipWhenShufflingCount() const;  // hidden ones count
    qint64 totalPlayCount() const;
    qint64 playedSongCount() const;
    qint64 shuffleEligibleSongCount() const; // visible and not skipped when shuffling

    // Song lists, every column of songs; see each statement for its order.
    std::vector<SongRecord> favoriteSongs() const; // hidden included; played first, newest play first
    std::vector<SongRecord> recentlyAddedSongs(int limit) const;
    std::vector<SongRecord> mostPlayedSongs(int limit) const;
    std::vector<SongRecord> mostSkippedSongs(int limit) const;
    std::vector<SongRecord> recentlyPlayedSongs(int limit) const;
    std::vector<SongRecord> compilationSongs() const;
    // Lossless: a format of "flac" or "aif", or one containing "lossless", "wav", "pcm" or "aiff"
    // (ASCII case folded); every other song, a song without format too, is lossy. Hidden included.
    std::vector<SongRecord> losslessSongs() const;
    std::vector<SongRecord> lossySongs() const;
    // Songs sharing lower-cased title, album artist and album title with another song, kept together.
    std::vector<SongRecord> duplicateSongs() const;
    // Visible songs lacking (absent or blank) every (`allOf`) or any of the given columns; only
    // title, artist_name, album_artist_name, album_title, genre and composer are considered, other
    // names are dropped, and with none left the answer is empty without a query.
    std::vector<SongRecord> songsMissingMetadata(const QStringList& fields, bool allOf) const;
    std::vector<SongRecord> skipWhenShufflingSongs() const; // hidden included
    std::vector<SongRecord> hiddenSongs() const;
    std::vector<SongRecord> shuffleEligibleSongs() const;
    // Every row of songs in the table's order.
    std::vector<SongRecord> fetchAllSongRecords() const;

    // The identifiers of the ready-made lists' songs, in the order of the lists above; each list reads
    // one index in its own order. Limits below zero mean none.
    enum class IdentifierList { liked, recentlyAdded, mostSkipped, fileBased, compilation, lossless, lossy, skipWhenShuffling, hidden };
    PackedIdentifiers songIdentifiers(IdentifierList list, int limit = -1) const;
    // Grouped as duplicateSongs groups them, identifiers ascending within a group.
    PackedIdentifiers duplicateSongIdentifiers() const;
    PackedIdentifiers songIdentifiersMissingMetadata(const QStringList& fields, bool allOf) const;

private:
    const DatabaseAccess& access_;
    KeptSongTotals kept_;

    // What the hidden songs take from every song's count and length.
    struct Hidden {
        qint64 songs = 0;
        double seconds = 0;
    };
    static Hidden hidden(SQLite::Database& db);
    // One figure of a part of the kept totals, read under the operation's name.
    template <class Part>
    qint64 keptCount(const char* operation, qint64 Part::*figure) const;

    qint64 countFor(const char* operation, const char* sql) const;
    std::vector<SongRecord> songsFor(const char* operation, const char* sql) const;
    std::vector<SongRecord> songsFor(const char* operation, const char* sql, int limit) const;
};

} // namespace Tolva
