#pragma once

#include <QString>

namespace Tolva {

// How the library removes the audio files of deleted songs from the library folder.
class LibraryFileRemoving {
public:
    virtual ~LibraryFileRemoving() = default;
    // Moves the file at this resolved path to the trash; false, with the reason, when it could not.
    virtual bool moveToTrash(const QString& path, QString* failure) = 0;
    // After a removal: removes the emptied folders above the file inside the library folder's
    // "Artists" tree, bottom up, stopping at the first folder that is not empty.
    virtual void removeEmptyArtistFolders(const QString& removedFilePath, const QString& libraryFolder) = 0;
};

} // namespace Tolva
