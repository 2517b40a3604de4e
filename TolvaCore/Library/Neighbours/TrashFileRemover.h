#pragma once

#include "TolvaCore/Library/Neighbours/LibraryFileRemoving.h"

namespace Tolva {

// Removes files through the desktop's trash (the freedesktop.org trash), never for good: a file that
// cannot be trashed stays where it is.
class TrashFileRemover final : public LibraryFileRemoving {
public:
    bool moveToTrash(const QString& path, QString* failure) override;
    void removeEmptyArtistFolders(const QString& removedFilePath, const QString& libraryFolder) override;
};

} // namespace Tolva
