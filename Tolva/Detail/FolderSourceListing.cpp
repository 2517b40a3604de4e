/*
 * Reads a connected folder from disk into a FolderNode tree and tells which files the library
 * already has. list() resolves the source's root and the wanted folder to real paths, checks that
 * one lies in the other and lets Reader descend; walk() is the same reading at full depth,
 * flattened into songs. LibraryFileIndex is built once from the library's songs and then asked
 * file by file.
 */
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

// The slash is added before comparing so that "/music2" does not count as inside "/music"; a root
// that already ends in one, such as "/", does not get a second.
bool isInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

struct Reader {
    QString root; // real path

    // Reads one folder and calls itself for its subfolders with one level less. `path` is relative
    // to the folder the listing began at and grows by name, as in "Rock" and then "Rock/Live".
    FolderNode read(const QString& directory, const QString& name, const QString& path, int depth) const
    {
        // A node counts as loaded only with a level left. With depth 2 the folder and its
        // subfolders are read, and the folders below those appear by name, not loaded.
        FolderNode node{name, path, {}, {}, depth >= 1};
        if (depth < 1)
            return node;
        // Hidden entries are asked for because cloud placeholders are hidden files; hidden folders
        // are dropped in the loop. Sorting is left to the locale-aware comparisons below.
        const QFileInfoList entries = QDir(directory).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        // Files are ordered by name before their songs are made, so sorting compares plain names.
        std::vector<std::pair<QString, QString>> files; // name, path
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // isDir() follows links, so a link to a folder arrives here and is skipped instead
                // of being treated as a file.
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
            if (fileName.endsWith(QLatin1String(".icloud"))) {
                if (const std::optional<QString> target = AudioFiles::placeholderTarget(file)) {
                    // From here on the entry goes by its target, so the extension test sees the
                    // audio file's name and the song gets the audio file's path.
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

std::optional<FolderNode> list(const QString& root, const QString& directory, const QString& name, int depth)
{
    // Both folders are resolved before they are compared, so a directory reached through a link
    // counts by where it really lies.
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
    byName_.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongPtr& song : songs) {
        if (!song)
            continue;
        const QUrl url = song->assetUrl();
        // Files of the same name from different folders share one key and stay separate entries.
        if (url.isLocalFile())
            byName_[url.fileName()].push_back({url, song->fileSize()});
    }
}

bool LibraryFileIndex::holds(const QString& file) const
{
    const auto found = byName_.constFind(QFileInfo(file).fileName());
    if (found == byName_.constEnd())
        return false;
    const QFileInfo info(file);
    // A missing file would measure 0 bytes and could match an entry of size 0, so it is turned
    // away first.
    if (!info.exists())
        return false;
    const qint64 size = info.size();
    return std::any_of(found->begin(), found->end(), [size](const Entry& entry) {
        // One entry of equal size is enough: an "a.mp3" of 5000 bytes is held when any library
        // "a.mp3" has 5000 bytes, whatever folder it is in.
        return (entry.size ? *entry.size : QFileInfo(entry.url.toLocalFile()).size()) == size;
    });
}

} // namespace Tolva
