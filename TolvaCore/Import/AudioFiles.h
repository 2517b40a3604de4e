#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Tolva {

// Which files are audio and how folders are walked for them.
namespace AudioFiles {

// Known audio extensions first (cheap); otherwise what the MIME database types as audio/*.
bool isAudioFile(const QString& path);
// A name alone, judged by its extension.
bool isAudioFileName(const QString& name);
// The known audio extensions, sorted, without dots (for file pickers' filters).
QStringList knownExtensionList();

// ".name.ext.icloud" stands for "name.ext" in the same folder.
std::optional<QString> placeholderTarget(const QString& path);

// A walk's result. `complete` is false when the folder or any folder below it could not be listed:
// callers must never read a missing file in an incomplete listing as a deletion.
struct Listing {
    std::vector<QString> files;
    bool complete = true;
    // Indices into `files` of those reached through a symbolic link or standing for a placeholder:
    // only these may lie elsewhere or not exist yet; the others are regular files where listed.
    std::vector<std::size_t> indirect;
};

// A folder the user handed over (FolderWalk::asGivenRules): hidden files included, nothing inside a trash
// folder and none of the program's own ".tolva-" entries, symbolic links to folders not followed. A placeholder contributes the file it stands for
// when that is audio.
Listing audioFilesIn(const QString& folder, bool includingPlaceholders);
// The library folder (FolderWalk::libraryRules): hidden entries left out, links to folders followed.
Listing audioFilesInLibraryFolder(const QString& folder);

} // namespace AudioFiles
} // namespace Tolva
