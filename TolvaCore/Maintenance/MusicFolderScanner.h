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
// the order of the files (a file whose time cannot be read is left out of both); with `changeTimes`
// too, each file's status change time alike (a file placed or renamed has it when that happened,
// whatever modification time it kept).
std::vector<QString> enumerateAudioFiles(const QString& folder, std::vector<qint64>* modificationTimes = nullptr,
                                         std::vector<qint64>* changeTimes = nullptr);
// The files of a pass that an import is still placing and will write itself: those in the library
// folder's inbox, and those placed or changed while the pass listed the folder (a copy renamed into
// place meanwhile, whose row is on its way). A later pass sees any of them that were not the import's.
// A time past the listing's end is no import of now but a clock that runs ahead (a file server's).
class ImportInFlight {
public:
    ImportInFlight(const QString& libraryFolder, qint64 walkStartMilliseconds);
    void setWalkEnd(qint64 milliseconds) { walkEnd_ = milliseconds; }
    bool excludes(const QString& listedPath, qint64 changeTimeMilliseconds) const;

private:
    QString inboxPrefix_;
    qint64 walkStart_;
    qint64 walkEnd_;
};
// Now, in milliseconds since 1970, by the clock that stamps files.
qint64 fileClockNowMilliseconds();

// True when the file's modification time is later than `since`; false when it cannot be read.
bool modifiedSince(const QString& path, const QDateTime& since);
// The path with symbolic links resolved, or the path itself when it cannot be resolved.
QString resolved(const QString& path);

} // namespace Tolva::MusicFolderScanner
