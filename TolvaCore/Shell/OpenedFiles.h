#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

namespace Tolva {

class Library;

namespace OpenedFiles {

// The library's song stored in this file, found by its path: the file's place in the library folder,
// else its own address. None for a folder or a file the library does not hold. Main thread.
SongPtr songForFile(Library& library, const QString& path);

} // namespace OpenedFiles
} // namespace Tolva
