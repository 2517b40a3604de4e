#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <sys/stat.h>

namespace Tolva {

// A regular file's size and modification time: what a stored copy keeps of its source, and so what
// recognises the copy without reading either file.
struct SizeAndTime {
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;

    // None unless `status` is that of a regular file.
    static std::optional<SizeAndTime> of(const struct stat& status)
    {
        if (!S_ISREG(status.st_mode))
            return std::nullopt;
        return SizeAndTime{status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    }

    bool operator==(const SizeAndTime&) const = default;
};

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
    // With a walk that stamps: for each file, its size and time as listed; none for the indirect ones
    // (and for any that could not be looked at).
    std::vector<std::optional<SizeAndTime>> stamps;
};

// A folder the user handed over (FolderWalk::asGivenRules): hidden files included, nothing inside a trash
// folder, not the library folder's own ".tolva-received" nor the program's own half-done copies, journals
// and staged copies (a user's entry of a like name is walked), symbolic links to folders not followed. A placeholder contributes the file it stands for
// when that is audio. `stamped`: each file's stamp is taken as it is listed, by its name in the open folder.
enum class Stamps { none, taken };
Listing audioFilesIn(const QString& folder, bool includingPlaceholders, Stamps stamps = Stamps::none);
// The library folder (FolderWalk::libraryRules): hidden entries left out, links to folders followed.
Listing audioFilesInLibraryFolder(const QString& folder);

} // namespace AudioFiles
} // namespace Tolva
