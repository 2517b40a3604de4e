#include "TolvaCore/Import/LibraryFolderScan.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/ImportPaths.h"

#include <QFileInfo>
#include <QSet>

#include <chrono>
#include <thread>

namespace Tolva::LibraryFolderScan {

namespace {

Files walk(const QString& folder)
{
    const AudioFiles::Listing listing = AudioFiles::audioFilesInLibraryFolder(folder);
    Files files;
    files.complete = listing.complete;
    for (const QString& path : listing.files) {
        if (!ImportPaths::isStagingPath(folder, path))
            files.paths.push_back(ImportPaths::resolved(path));
    }
    return files;
}

} // namespace

std::optional<Files> enumerateAudioFiles()
{
    const std::optional<QString> folder = ImportPaths::libraryFolder();
    if (!folder)
        return std::nullopt;
    Files files = walk(*folder);
    if (files.paths.empty()) {
        // A volume that is still waking up answers nothing at first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        files = walk(*folder);
    }
    return files;
}

Reconciled reconcileStorageBase(const Files& folder, const std::vector<QString>& libraryPaths, const QString& libraryFolder,
                                bool intentionalFolderChange)
{
    Reconciled result;
    result.all = folder.paths;
    const QSet<QString> inFolder(folder.paths.begin(), folder.paths.end());
    QSet<QString> inLibrary;
    for (const QString& path : libraryPaths)
        inLibrary.insert(ImportPaths::resolved(path));
    for (const QString& path : folder.paths) {
        if (inLibrary.contains(path))
            result.known.push_back(path);
        else
            result.newFiles.push_back(path);
    }
    if (!intentionalFolderChange) {
        for (const QString& path : libraryPaths) {
            const QString resolved = ImportPaths::resolved(path);
            if (!ImportPaths::isInside(libraryFolder, resolved) && !inFolder.contains(resolved)) {
                result.known.push_back(resolved);
                ++result.preserved;
            }
        }
    }
    return result;
}

std::vector<QString> filesToExtract(const Reconciled& reconciled, const QDateTime& since)
{
    std::vector<QString> files = reconciled.newFiles;
    for (const QString& path : reconciled.known) {
        const QFileInfo info(path);
        if (info.exists() && info.lastModified() > since)
            files.push_back(path);
    }
    return files;
}

} // namespace Tolva::LibraryFolderScan
