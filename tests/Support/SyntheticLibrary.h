#pragma once

#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/UserMetadataRecord.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace TestSupport {

// The name album artists and folders of compilations carry.
inline constexpr const char* syntheticCompilationArtist = "Various Artists";

// Song rows with the shape of a real library. About one artist per 25 songs, with a long tail: most
// artists have one or two albums, a few have 10 to 40. Albums have 8 to 16 tracks, now and then two
// discs; about 10% of the songs are on compilations ("Various Artists", flagged, with changing track
// artists) and about 8% have a featured artist ("X feat. Y"). Names and titles are mostly Latin with
// diacritics, some Greek, Cyrillic and CJK, with leading articles ("The", "A", "El", "La") and titles
// shared between albums. About 40 genres, composers on some songs, years 1960 to 2025 (a few
// absent), a few songs without title, artist or album, and gains on most. Every song's identifier and
// filename is "Artist/Album/NN Title.ext" relative to the music folder ("D-NN" on albums of several
// discs) and its asset URL that path under /music. Same count and seed, same library.
std::vector<Tolva::SongRecord> syntheticSongRecords(std::size_t count, std::uint32_t seed = 1);

// What a listener has done with some of the songs: about a third played (a long tail of play counts),
// some liked, a few hidden or skipped when shuffling. Rows only for songs with something to record.
std::vector<Tolva::UserMetadataRecord> syntheticUserMetadata(const std::vector<Tolva::SongRecord>& songs,
                                                             std::uint32_t seed = 1);

// Inserts the records in one savepoint of the connection (the 25 record columns only, so it works
// against the schema of any migration).
void insertSongRecords(SQLite::Database& db, const std::vector<Tolva::SongRecord>& records);

// Inserts user_metadata rows in one savepoint; their songs must be stored already.
void insertUserMetadataRecords(SQLite::Database& db, const std::vector<Tolva::UserMetadataRecord>& records);

// Creates a library database file at `path` with only the first `migrationCount` migrations applied,
// fills it through `fill` (called on the writer connection after the migrations), and
// closes it with a full checkpoint, as an older build of the program would have left it.
void createLibraryDatabase(const QString& path, std::size_t migrationCount,
                           const std::function<void(SQLite::Database&)>& fill = {});

// Every table, index and trigger of the database as "type name sql", to compare two schemas.
std::set<std::string> schemaObjects(SQLite::Database& db);

} // namespace TestSupport
