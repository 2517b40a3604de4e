#pragma once

#include "TolvaKernel/LibraryDatabase/SongTallySchema.h"

#include <SQLiteCpp/Database.h>

#include <QByteArray>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tolva::SongTallyValues {

// A tally's value of a song, NULL where the song adds none, as the count's own statement tests it
// (see UtilityQueries): `row` is "NEW.", "OLD." or "" over the table.
struct Tally {
    SongTally kind;
    std::vector<const char*> columns; // what the value reads
    std::string (*value)(const std::string& row);
};

extern const std::array<Tally, 6> tallies;

// What songs add to the tallies, counted in memory: per tally each value with its number of songs, the
// value as bytes that are equal exactly when SQLite finds the values equal, and the sums.
class Counts {
public:
    // Adds the songs whose rowid is in (after, through], in one pass over them: an album's values (its
    // title and artist lower-cased) are worked out once per run of songs alike in title, artist and
    // compilation flag, as an album's songs mostly lie together.
    void countSongs(SQLite::Database& db, std::int64_t after, std::int64_t through);
    // Adds what the tally tables hold.
    void addStored(SQLite::Database& db);
    // Adds these counts to the tally tables.
    void store(SQLite::Database& db) const;

    std::int64_t distinct(SongTally kind) const { return std::int64_t(counts_[std::size_t(kind)].size()); }
    // The compilation titles that, joined with the lower-cased various-artists text, give an album key too.
    std::int64_t compilationsSharingAKey(const QByteArray& loweredVariousArtists) const;
    std::int64_t songs() const { return songs_; }
    double seconds() const { return seconds_; }
    std::int64_t bytes() const { return bytes_; }

private:
    std::array<std::unordered_map<std::string, std::int64_t>, tallies.size()> counts_;
    std::int64_t songs_ = 0;
    double seconds_ = 0;
    std::int64_t bytes_ = 0;
};

} // namespace Tolva::SongTallyValues
