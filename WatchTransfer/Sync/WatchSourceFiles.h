#pragma once

#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <QString>

#include <optional>

namespace Tolva::WatchSourceFiles {

// The file to stage for a song: its resolved location with links followed, only when that is an
// existing file inside the music folder. A row may come from another machine, so a name that leads
// elsewhere (by "..", an absolute path or a link) never makes the program read and send that file.
std::optional<QString> sourcePath(const SongRecord& song, const QString& musicFolder);

} // namespace Tolva::WatchSourceFiles
