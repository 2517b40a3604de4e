#include "TolvaCore/Library/Presentation/FolderTreeBuilder.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace Tolva {

namespace {

using VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare;

// The path with symbolic links resolved; a path that does not exist (yet) is only cleaned.
QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QString pathOf(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

QString lastComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

QString removingLastComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// The music folder as named and as it really is, each ending in "/", found once for a whole tree.
struct FolderPrefixes {
    QString named;
    QString real;

    explicit FolderPrefixes(const QUrl& folder)
        : named(withSlash(QDir::cleanPath(pathOf(folder)))), real(withSlash(resolvedPath(pathOf(folder))))
    {
    }

    static QString withSlash(QString path)
    {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        return path;
    }

    // A song named under the folder is placed by its name alone, without touching the disk; only a
    // song named elsewhere has its links resolved, since it may still lie inside through one.
    QString relativePath(const QUrl& url) const
    {
        const QString cleaned = QDir::cleanPath(pathOf(url));
        for (const QString* prefix : {&named, &real})
            if (cleaned.startsWith(*prefix))
                return cleaned.mid(prefix->size());
        // Only a path below the folder counts: "/Music/Tolva2/a.mp3" does not lie in "/Music/Tolva".
        const QString songPath = resolvedPath(pathOf(url));
        if (songPath.startsWith(real))
            return songPath.mid(real.size());
        return lastComponent(pathOf(url));
    }
};

FolderNode makeFolder(const QString& name, const QString& path)
{
    return FolderNode{.name = name, .path = path, .subfolders = {}, .directSongs = {}, .isLoaded = true};
}

// The folder at the components below the node, made where missing.
FolderNode& folderAt(const QStringList& components, FolderNode& top)
{
    FolderNode* node = &top;
    for (const QString& name : components) {
        auto folder = std::find_if(node->subfolders.begin(), node->subfolders.end(),
                                   [&](const FolderNode& candidate) { return candidate.name == name; });
        if (folder == node->subfolders.end()) {
            node->subfolders.push_back(makeFolder(name, node->path.isEmpty() ? name : node->path + QLatin1Char('/') + name));
            folder = std::prev(node->subfolders.end());
        }
        node = &*folder;
    }
    return *node;
}

void sortSubfolders(FolderNode& node)
{
    std::stable_sort(node.subfolders.begin(), node.subfolders.end(), [](const FolderNode& a, const FolderNode& b) {
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    for (FolderNode& folder : node.subfolders)
        sortSubfolders(folder);
}

} // namespace

FolderNode FolderTreeBuilder::buildTree(const SongList& songs)
{
    return buildTree(songs, KernelStorage::musicFolderURL());
}

FolderNode FolderTreeBuilder::buildTree(const SongList& songs, const std::optional<QUrl>& musicFolder)
{
    if (!musicFolder)
        return makeFolder(QStringLiteral("Music"), QString());

    FolderNode root = makeFolder(lastComponent(QDir::cleanPath(pathOf(*musicFolder))), QString());
    // The songs of one folder go in together, so each folder is looked up once rather than once a song.
    std::vector<QString> order;
    QHash<QString, SongList> byFolder;
    const FolderPrefixes prefixes(*musicFolder);
    for (const SongPtr& song : songs) {
        if (!song)
            continue;
        const QString folder = removingLastComponent(prefixes.relativePath(song->assetUrl()));
        auto found = byFolder.find(folder);
        if (found == byFolder.end()) {
            order.push_back(folder);
            found = byFolder.insert(folder, {});
        }
        found->push_back(song);
    }
    for (const QString& folder : order) {
        const SongList& group = byFolder[folder];
        FolderNode& node = folderAt(folder.split(QLatin1Char('/'), Qt::SkipEmptyParts), root);
        node.directSongs.insert(node.directSongs.end(), group.begin(), group.end());
    }
    sortSubfolders(root);
    std::stable_sort(root.directSongs.begin(), root.directSongs.end(), [](const SongPtr& a, const SongPtr& b) {
        return localizedCaseInsensitiveCompare(a->assetUrl().fileName(), b->assetUrl().fileName()) < 0;
    });
    return root;
}

void FolderTreeBuilder::insert(const SongPtr& song, const QString& folderPath, FolderNode& node)
{
    insert(song, folderPath.split(QLatin1Char('/'), Qt::SkipEmptyParts), node);
}

void FolderTreeBuilder::insert(const SongPtr& song, const QStringList& components, FolderNode& node)
{
    folderAt(components, node).directSongs.push_back(song);
}

std::optional<FolderNode> FolderTreeBuilder::nodeAtPath(const QString& path, const FolderNode& root)
{
    const FolderNode* node = &root;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const auto folder = std::find_if(node->subfolders.begin(), node->subfolders.end(),
                                         [&](const FolderNode& candidate) { return candidate.name == name; });
        if (folder == node->subfolders.end())
            return std::nullopt;
        node = &*folder;
    }
    return *node;
}

QString FolderTreeBuilder::relativePath(const Song& song)
{
    return relativePath(song, KernelStorage::musicFolderURL());
}

QString FolderTreeBuilder::relativePath(const Song& song, const std::optional<QUrl>& musicFolder)
{
    if (!musicFolder)
        return lastComponent(pathOf(song.assetUrl()));
    return FolderPrefixes(*musicFolder).relativePath(song.assetUrl());
}

} // namespace Tolva
