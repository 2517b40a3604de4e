/*
 * Reads a source folder from disk into a tree of folder nodes, and tells which files of such a
 * folder the library already has. Listing first resolves the root and the wanted directory to real
 * paths and checks that one lies in the other, then reads down to a limited depth; walking is a
 * listing at the greatest depth, flattened to songs. The file index reduces library songs to
 * places relative to the root, so a file is looked up by its place whichever way the root was
 * spelled.
 */
#include "Tolva/Detail/Folder/FolderSourceListing.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace Tolva {

namespace FolderSourceListing {

namespace {

using VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare;

// Compares text only, so both paths must already be canonical. The added slash keeps "/a/Music2"
// from counting as inside "/a/Music"; a root of "/" has its slash already.
bool isInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

struct Reader {
    QString root; // real path

    // Each level down uses up one depth. With depth 1 this directory's files are read while its
    // subfolders come back as bare nodes, not looked into. The path is relative to the directory
    // first asked for, whose own path is empty, giving "Rock" and then "Rock/Live".
    FolderNode read(const QString& directory, const QString& name, const QString& path, int depth) const
    {
        FolderNode node{name, path, {}, {}, depth >= 1};
        if (depth < 1)
            return node;
        const QFileInfoList entries = QDir(directory).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        // Files are ordered by name before their songs are made, so sorting compares plain names.
        std::vector<std::pair<QString, QString>> files; // name, path
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // Linked directories are skipped because they could lead out of the root, or back
                // to a parent and repeat the tree until the depth runs out.
                if (entry.isHidden() || entry.isSymLink())
                    continue;
                const QString childPath = path.isEmpty() ? entry.fileName() : path + u'/' + entry.fileName();
                node.subfolders.push_back(read(entry.absoluteFilePath(), entry.fileName(), childPath, depth - 1));
                continue;
            }
            // A link to a file counts only when what it names lies in the source.
            if (entry.isSymLink() && !isInside(entry.canonicalFilePath(), root))
                continue;
            QString file = entry.absoluteFilePath();
            QString fileName = entry.fileName();
            // A placeholder is swapped for the file it names before the audio check, since its own
            // name ends in the wrong extension.
            if (fileName.endsWith(QLatin1String(".icloud"))) {
                if (const std::optional<QString> target = AudioFiles::placeholderTarget(file)) {
                    file = *target;
                    fileName = QFileInfo(file).fileName();
                }
            }
            if (AudioFiles::isAudioFileName(fileName))
                files.emplace_back(std::move(fileName), std::move(file));
        }
        std::sort(node.subfolders.begin(), node.subfolders.end(), [](const FolderNode& a, const FolderNode& b) {
            return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        });
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
            return localizedCaseInsensitiveCompare(a.first, b.first) < 0;
        });
        node.directSongs.reserve(files.size());
        for (const auto& [fileName, file] : files)
            node.directSongs.push_back(FolderSourceTreeBuilder::song(file));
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

// Gives nothing when either folder is missing or the directory lies outside the root, which
// differs from a node without entries for an empty folder. The depth asked for is capped at
// maxDepth.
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

// Say the root "/music" is a link to "/data/music": songs stored as "/music/A/b.mp3" and
// "/data/music/A/b.mp3" both become "A/b.mp3". If the root is not a directory, root_ stays empty
// and no file has a place.
LibraryFileIndex::LibraryFileIndex(const QString& root, QHash<QString, qint64> pulled, const SongList& songs)
    : pulled_(std::move(pulled))
{
    const std::optional<QString> real = FolderSourceListing::resolvedRoot(root);
    if (!real)
        return;
    root_ = real->endsWith(u'/') ? *real : *real + u'/';
    // A song stored through the folder as it was given lies there too.
    const QString given = QDir::cleanPath(root) + u'/';
    for (const SongPtr& song : songs) {
        if (!song || !song->assetUrl().isLocalFile())
            continue;
        const QString path = QDir::cleanPath(song->assetUrl().toLocalFile());
        if (path.startsWith(root_))
            inPlace_.insert(path.mid(root_.size()));
        else if (path.startsWith(given))
            inPlace_.insert(path.mid(given.size()));
    }
}

// Cleans the path as text without resolving links, so the file must be given below the root's real
// path. The root itself has no place.
std::optional<QString> LibraryFileIndex::placeOf(const QString& file) const
{
    const QString path = QDir::cleanPath(file);
    if (root_.isEmpty() || !path.startsWith(root_) || path.size() == root_.size())
        return std::nullopt;
    return path.mid(root_.size());
}

// A file the library plays from this folder counts whatever its size. A pulled one counts only
// while its size is the recorded one: noted at 5000 bytes and now 5200, it is no longer held.
bool LibraryFileIndex::holds(const QString& file) const
{
    const std::optional<QString> place = placeOf(file);
    if (!place)
        return false;
    if (inPlace_.contains(*place))
        return true;
    const auto pulled = pulled_.constFind(*place);
    if (pulled == pulled_.constEnd())
        return false;
    const QFileInfo info(file);
    return info.exists() && info.size() == *pulled;
}

} // namespace Tolva
