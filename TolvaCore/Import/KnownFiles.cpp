#include "TolvaCore/Import/KnownFiles.h"

#include "TolvaCore/Import/FileStore.h"

#include <QUrl>

#include <algorithm>

namespace Tolva {

KnownFiles::KnownFiles(const FileStore& store, QSet<QString> songIDs) : store_(store), songIDs_(std::move(songIDs))
{
    // A song kept outside the library folder goes by its absolute path, or by its URL when it has no name.
    keepsFilesOutside_ = std::any_of(songIDs_.cbegin(), songIDs_.cend(), [](const QString& id) {
        return id.startsWith(u'/') || id.contains(QStringLiteral("://"));
    });
}

std::optional<QString> KnownFiles::songFor(const QString& resolvedPath) const
{
    if (holds(resolvedPath)) {
        QString name = resolvedPath.mid(store_.libraryFolder().size() + 1);
        if (songIDs_.contains(name))
            return name;
    }
    if (!keepsFilesOutside_)
        return std::nullopt;
    for (QString id : {resolvedPath, QUrl::fromLocalFile(resolvedPath).toString(QUrl::FullyEncoded)}) {
        if (songIDs_.contains(id))
            return id;
    }
    return std::nullopt;
}

std::optional<QString> KnownFiles::songCopiedFrom(const QString& resolvedPath) const
{
    if (holds(resolvedPath))
        return std::nullopt;
    const std::optional<QString> copy = store_.flatCopyOf(resolvedPath);
    return copy ? songFor(*copy) : std::nullopt;
}

bool KnownFiles::holds(const QString& resolvedPath) const
{
    return store_.holds(resolvedPath);
}

bool KnownFiles::claim(const QString& songID)
{
    if (songIDs_.contains(songID))
        return false;
    songIDs_.insert(songID);
    return true;
}

} // namespace Tolva
