/*
 * Records a folder as its clean absolute path with the device and inode found there, keeps that as
 * JSON, and later checks whether the same folder still stands at the path. Both make and resolve
 * take the identity from the same stat call, so their numbers can be compared; decode only parses
 * and does not look at the disk.
 */
#include "TolvaCore/Import/FolderBookmark.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace Tolva {

namespace {

std::optional<std::pair<quint64, quint64>> identity(const QString& path)
{
    struct stat info {};
    // stat follows symbolic links, so a linked folder is known by its target. A plain file at the
    // path counts as no folder.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return std::make_pair(static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino));
}

} // namespace

std::optional<FolderBookmark> FolderBookmark::make(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    const auto found = identity(path);
    if (!found)
        return std::nullopt;
    return FolderBookmark{path, found->first, found->second};
}

std::optional<FolderBookmark> FolderBookmark::decode(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString path = object.value(QStringLiteral("path")).toString();
    if (path.isEmpty() || !path.startsWith(u'/') || path.contains(QChar(0)))
        return std::nullopt;
    // A missing or malformed number reads as 0, which resolve then reports as a changed folder.
    return FolderBookmark{path, object.value(QStringLiteral("device")).toString().toULongLong(),
                          object.value(QStringLiteral("inode")).toString().toULongLong()};
}

QByteArray FolderBookmark::encode() const
{
    // The numbers are written as text because a JSON number read as a double is exact only up to
    // 2^53: 9007199254740993 would come back as 9007199254740992.
    return QJsonDocument(QJsonObject{{QStringLiteral("path"), path},
                                     {QStringLiteral("device"), QString::number(device)},
                                     {QStringLiteral("inode"), QString::number(inode)}})
        .toJson(QJsonDocument::Compact);
}

std::optional<FolderBookmark::Resolution> FolderBookmark::resolve() const
{
    const auto found = identity(path);
    if (!found)
        return std::nullopt;
    return Resolution{path, found->first != device || found->second != inode};
}

} // namespace Tolva
