#pragma once

#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace TestSupport {

// Song rows with the spread of a real library: albums of 8 to 16 tracks, several discs now and then,
// compilations with changing track artists, songs without artist or album, non-ASCII names, titles
// shared between albums, leading articles, absent years and gains. Same seed, same library.
std::vector<Tolva::SongRecord> syntheticSongRecords(std::size_t count, std::uint32_t seed = 1);

// Inserts the records in one savepoint of the connection (the 25 record columns only, so it works
// against the schema of any migration).
void insertSongRecords(SQLite::Database& db, const std::vector<Tolva::SongRecord>& records);

// Creates a library database file at `path` with only the first `migrationCount` migrations applied,
// fills it through `fill` (called on the writer connection after the migrations), and
// closes it with a full checkpoint, as an older build of the program would have left it.
void createLibraryDatabase(const QString& path, std::size_t migrationCount,
                           const std::function<void(SQLite::Database&)>& fill = {});

} // namespace TestSupport
