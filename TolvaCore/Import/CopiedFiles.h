#pragma once

#include "TolvaCore/Import/AudioFiles.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

class LibraryDatabase;

// A file an import copied into the library folder: its path (resolved) and the size and modification
// time it had when the copy was made, and the song the copy became.
struct CopiedFile {
    QString source;
    SizeAndTime stamp;
    QString songID;

    bool operator==(const CopiedFile&) const = default;
};

// The library's record of copied files, one row a source, tied to the song its copy became: the row
// goes when the song goes. A file listed again with the stamp of its row is that song without a look
// at either file. Each call is one transaction and throws the database's error; `record` runs on the
// library's database queue, `find` on any thread.
namespace CopiedFiles {

// These files now stand for their songs; a file copied again replaces its row. Rows of songs the
// library does not hold are left out.
void record(LibraryDatabase& database, const std::vector<CopiedFile>& files);
// For each source (resolved), its row when the library still holds the row's song.
std::vector<std::optional<CopiedFile>> find(const LibraryDatabase& database, const std::vector<QString>& sources);

} // namespace CopiedFiles
} // namespace Tolva
