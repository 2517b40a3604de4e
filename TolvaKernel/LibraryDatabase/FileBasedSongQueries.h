#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

class LibraryDatabase;

// The passes over every song that is a file (not of the system music library) that judge the files
// themselves: a few columns a row in one read, no record. Each call throws LibraryDatabaseError.
namespace FileBasedSongQueries {

// Each file-based song's stored name and asset URL, in table order, in one read.
void forEachLocation(const LibraryDatabase& database,
                     const std::function<void(const std::optional<QString>& filename, const QString& assetURL)>& visit);

struct Probe {
    // The local files of the first file-based songs, in table order, at most the limit asked for.
    std::vector<QString> firstPaths;
    // How many file-based songs resolve to a local file.
    qint64 count = 0;
};
// Both in one read. When the table holds no more songs than the limit the count is the paths' number;
// else it is taken in one pass where a plain name below the music folder counts as it is and only the
// others are resolved.
Probe probe(const LibraryDatabase& database, std::size_t limit);

} // namespace FileBasedSongQueries
} // namespace Tolva
