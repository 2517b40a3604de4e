#pragma once

#include "TolvaCore/Shell/CommandLineOpen.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <functional>
#include <memory>

namespace Tolva {

class Library;
class LocalFileImporter;

namespace OpenedFiles {

// The library's song stored in this file, found by its path: the file's place in the library folder,
// else its own address. None for a folder or a file the library does not hold. Waits on the database.
SongPtr songForFile(Library& library, const QString& path);

// One file opened on its own: imported (a song the library already holds stays as it is), then the
// song it is now goes to `play` on the main queue. The song is looked up on the importer's queue from
// the import's own answer, so the main thread never waits on the database. A folder, or a file that
// brought no song, plays nothing. `ended`, when given, runs on the main queue at the import's summary
// whatever it brought.
void importAndPlay(const CommandLineOpen::Request& request, const std::shared_ptr<LocalFileImporter>& importer,
                   const std::weak_ptr<Library>& library, std::function<void(const SongPtr&)> play,
                   std::function<void()> ended = {});

} // namespace OpenedFiles
} // namespace Tolva
