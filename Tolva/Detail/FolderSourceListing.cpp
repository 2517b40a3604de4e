#include "Tolva/Detail/FolderSourceListing.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace Tolva {

namespace FolderSourceListing {

namespace {

using VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare;

bool isInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

struct Reader {
    QString root; // real path

    FolderNode read(const QString& directory, const QString& name, const QString& path, int depth) const
    {
        FolderNode node{name, path, {}, {}, depth >= 1};
        if (depth < 1)
            return node;
        const QFileInfoList entries = QDir(directory).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                if (entry.isHidden() || entry.isSymLink())
                    continue;
                const QString childPath = path.isEmpty() ? entry.fileName() : path + u'/' + entry.fileName();
                node.subfolders.push_back(read(entry.absoluteFilePath(), entry.fileName(), childPath, depth - 1));
                continue;
            }
            // A link to a file counts only when what it names lies in the source.
            if (entry.isSymLink() && !isInside(entry.canonicalFilePath(), root))
                continue;
            const QString file = AudioFiles::placeholderTarget(entry.absoluteFilePath()).value_or(entry.absoluteFilePath());
            if (AudioFiles::isAudioFileName(QFileInfo(file).fileName()))
                node.directSongs.push_back(FolderSourceTreeBuilder::song(file));
        }
        std::sort(node.subfolders.begin(), node.subfolders.end(), [](const FolderNode& a, const FolderNode& b) {
            return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        });
        std::sort(node.directSongs.begin(), node.directSongs.end(), [](const SongPtr& a, const SongPtr& b) {
            return localizedCaseInsensitiveCompare(a->assetUrl().fileName(), b->assetUrl().fileName()) < 0;
        });
        return node;
    }
};

} // namespace

std::optional<QString> resolvedRoot(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return std::nullopt;
    return info.canonicalFilePath();
}

std::optional<FolderNode> list(const QString& root, const QString& directory, const QString& name, int depth)
{
    const std::optional<QString> realRoot = resolvedRoot(root);
    const std::optional<QString> realDirectory = resolvedRoot(directory);
    if (!realRoot || !realDirectory || !isInside(*realDirectory, *realRoot))
        return std::nullopt;
    return Reader{*realRoot}.read(*realDirectory, name, QString(), std::min(depth, maxDepth));
}

std::optional<SongList> walk(const QString& root, const QString& directory, const QString& name)
{
    const std::optional<FolderNode> node = list(root, directory, name, maxDepth);
    if (!node)
        return std::nullopt;
    return node->allSongs();
}

} // namespace FolderSourceListing

LibraryFileIndex::LibraryFileIndex(const SongList& songs)
{
    for (const SongPtr& song : songs) {
        if (!song || !song->assetUrl().isLocalFile())
            continue;
        const QString path = song->assetUrl().toLocalFile();
        byName_[QFileInfo(path).fileName()].push_back({path, song->fileSize()});
    }
}

bool LibraryFileIndex::holds(const QString& file) const
{
    const auto found = byName_.constFind(QFileInfo(file).fileName());
    if (found == byName_.constEnd())
        return false;
    const QFileInfo info(file);
    if (!info.exists())
        return false;
    const qint64 size = info.size();
    return std::any_of(found->begin(), found->end(), [size](const Entry& entry) {
        return (entry.size ? *entry.size : QFileInfo(entry.path).size()) == size;
    });
}

} // namespace Tolva
