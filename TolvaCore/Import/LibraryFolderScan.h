#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// What the library's update pass asks of import about the library folder: its audio files, which of
// them are new or changed, and the storage-base safeguard that keeps songs whose files lie outside the
// current folder unless the user changed the folder on purpose. Pure over the disk; any thread.
namespace LibraryFolderScan {

struct Files {
    std::vector<QString> paths; // symbolic links resolved
    bool complete = true;       // false: a folder could not be listed (never a reason to drop a song)
};

// The library folder's audio files as the library's update sees them (hidden entries left out, links to
// folders followed), staging folders left out; walked once more after a short wait when the first walk
// finds nothing. None when there is no library folder.
std::optional<Files> enumerateAudioFiles();

struct Reconciled {
    std::vector<QString> known;     // in the folder and in the library, then the preserved ones
    std::vector<QString> newFiles;  // in the folder, not in the library
    std::vector<QString> all;
    int preserved = 0;
};
// `libraryPaths`: the file paths of the library's file-based songs. A path is foreign when it does not
// lie inside the library folder (the folder's path followed by "/", not a bare prefix).
Reconciled reconcileStorageBase(const Files& folder, const std::vector<QString>& libraryPaths, const QString& libraryFolder,
                                bool intentionalFolderChange);

// New files, then known files modified after `since`.
std::vector<QString> filesToExtract(const Reconciled& reconciled, const QDateTime& since);

} // namespace LibraryFolderScan
} // namespace Tolva
