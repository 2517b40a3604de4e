/*
 * Works out the URL of a song from its stored columns, and the stored name from a URL. A name
 * relative to the music folder takes precedence over the stored URL, so such songs follow the
 * folder when it moves. Both directions compare cleaned paths, so the folder path passed in is
 * expected to be clean, as musicFolderPath gives it.
 */
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

#include "TolvaKernel/KernelStorage.h"

#include <QDir>

namespace Tolva::StoredSongURL {

namespace {

bool isRelativeName(const std::optional<QString>& filename)
{
    return filename && !filename->isEmpty() && !filename->contains(QLatin1String("://"));
}

// The folder's path with one trailing "/" (the root folder is already written so).
QString rootOf(const QString& folderPath)
{
    return folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
}

// Whether a "/"-separated segment of the name is "..", without splitting it.
bool hasParentSegment(QStringView name)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = name.indexOf(QLatin1Char('/'), start);
        const qsizetype end = slash < 0 ? name.size() : slash;
        // Only a whole segment counts: "a/../b" has one, "a..b/c" has none.
        if (name.sliced(start, end - start) == QLatin1String(".."))
            return true;
        if (slash < 0)
            return false;
        start = slash + 1;
    }
}

// The root ends in "/", so "/music2/x" is not inside "/music/", and neither is the folder itself.
bool isInside(const QString& root, const QString& path)
{
    return path.size() > root.size() && path.startsWith(root);
}

} // namespace

std::optional<QString> musicFolderPath()
{
    const std::optional<QUrl> folder = KernelStorage::musicFolderURL();
    if (!folder || !folder->isLocalFile() || folder->toLocalFile().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(folder->toLocalFile());
}

std::optional<QUrl> fileInFolder(const QString& folderPath, const QString& filename)
{
    // The check has to precede cleanPath, which would fold "a/../b" into "b" and hide the segment.
    if (filename.startsWith(QLatin1Char('/')) || filename.contains(QChar(u'\0')) ||
        hasParentSegment(filename))
        return std::nullopt;
    const QString path = QDir::cleanPath(folderPath + QLatin1Char('/') + filename);
    if (!isInside(rootOf(folderPath), path))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

std::optional<QUrl> resolve(const std::optional<QString>& folderPath, bool isSystemLibraryItem,
                            const std::optional<QString>& filename, const std::optional<QString>& assetURL)
{
    // A relative name that fileInFolder turns down gives none; the stored URL is not tried in its
    // place.
    if (!isSystemLibraryItem && folderPath && isRelativeName(filename))
        return fileInFolder(*folderPath, *filename);
    if (!assetURL)
        return std::nullopt;
    const QUrl parsed(*assetURL, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return std::nullopt;
    return parsed;
}

std::optional<QString> relativePath(const QString& folderPath, const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString root = rootOf(folderPath);
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (!isInside(root, path))
        return std::nullopt;
    // For the folder "/music", "/music/a/b.mp3" gives "a/b.mp3", which fileInFolder turns back
    // into the same path.
    return path.mid(root.size());
}

} // namespace Tolva::StoredSongURL
