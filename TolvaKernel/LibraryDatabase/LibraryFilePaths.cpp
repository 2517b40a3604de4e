/*
 * Checks stored relative names by their text alone, first by component and then by prefix after
 * cleaning, and finds the music folder by asking the file system.
 */
#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"

#include "TolvaKernel/KernelStorage.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>

namespace Tolva::LibraryFilePaths {

namespace {

// Whether the folder's entries can be read right now; an unmounted or permission-less folder cannot.
bool canList(const QString& path)
{
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        return false;
    ::closedir(folder);
    return true;
}

} // namespace

bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')))
        return false;
    // Whole components are compared, so "a..b/c" passes, while "a/../b" is refused although it
    // would clean to a path inside the root.
    const auto parts = QStringView(path).split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](QStringView part) { return part == u".."; });
}

std::optional<QString> resolvedInside(const QString& rootPath, const QString& relativePath)
{
    if (!isSafeRelativePath(relativePath))
        return std::nullopt;
    const QString root = QDir::cleanPath(rootPath);
    const QString resolved = QDir::cleanPath(root + QLatin1Char('/') + relativePath);
    // The closing slash keeps "/music2/x" from counting as inside "/music". The size test matters
    // for the root "/", where "." cleans to "/" itself and would pass the prefix test.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!resolved.startsWith(prefix) || resolved.size() <= prefix.size())
        return std::nullopt;
    return resolved;
}

std::optional<QString> availableMusicFolder()
{
    const std::optional<QUrl> folder = KernelStorage::musicFolderURL();
    if (!folder || !folder->isLocalFile())
        return std::nullopt;
    const QFileInfo info(folder->toLocalFile());
    // canonicalFilePath() is empty when the target does not exist, so a missing folder ends here.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir() || !canList(canonical))
        return std::nullopt;
    return canonical;
}

} // namespace Tolva::LibraryFilePaths
