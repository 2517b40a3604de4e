#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva::MusicFolderScanner {

// Whether a file name counts as an audio file: not hidden, not a partial download or lock file, and
// an audio extension (any case).
bool isAudioName(const QString& name);
// Every audio file under the folder (FolderWalk::libraryRules: hidden entries and hidden folders
// skipped, links to folders followed, each folder once), as absolute paths. Throws std::runtime_error
// when the folder or any folder below it cannot be listed, so a failed walk never reads as a folder
// without those files.
// With `modificationTimes`, it receives each file's modification time in milliseconds since 1970, in
// the order of the files (a file whose time cannot be read is left out of both).
std::vector<QString> enumerateAudioFiles(const QString& folder, std::vector<qint64>* modificationTimes = nullptr);
// True when the file's modification time is later than `since`; false when it cannot be read.
bool modifiedSince(const QString& path, const QDateTime& since);
// The path with symbolic links resolved, or the path itself when it cannot be resolved.
QString resolved(const QString& path);

} // namespace Tolva::MusicFolderScanner
