/*
 * Decides whether the plug-in file in a folder may be loaded, and gives the reason when it may
 * not. check resolves links first and then tests the owner and mode of the resolved folder and
 * file, so only its last return carries a path without a refusal.
 */
#include "Tolva/Plugin/PluginLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace Tolva::PluginLocation {

namespace {

std::optional<Refusal> refusalOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Refusal::missing;
    // Mode 0775 is refused for its group write bit, while 0755 passes.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Refusal::writableByOthers;
    if (status.st_uid != 0 && status.st_uid != ::getuid())
        return Refusal::foreignOwner;
    return std::nullopt;
}

} // namespace

QString builtInFolder()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("plugins"));
    if (QFileInfo(beside).isDir())
        return beside;
#ifdef TOLVA_INSTALLED_PLUGIN_FOLDER
    return QStringLiteral(TOLVA_INSTALLED_PLUGIN_FOLDER);
#else
    return beside;
#endif
}

Checked check(const QString& folder)
{
    const QFileInfo folderInfo(folder);
    const QString canonicalFolder = folderInfo.canonicalFilePath();
    if (canonicalFolder.isEmpty() || !folderInfo.isDir())
        return {{}, Refusal::missing};
    const QString path = QDir(canonicalFolder).filePath(QString::fromLatin1(fileName));
    const QFileInfo file(path);
    if (!file.exists())
        return {path, Refusal::missing};
    if (!file.isFile())
        return {path, Refusal::notRegular};
    const QString canonicalFile = file.canonicalFilePath();
    // A link to a file in another folder, even a subfolder, fails here; one to a file in the same
    // folder passes.
    if (QFileInfo(canonicalFile).absolutePath() != canonicalFolder)
        return {path, Refusal::outsideFolder};
    // The folder counts as much as the file, since whoever can write to it can replace the file.
    if (const auto refusal = refusalOf(canonicalFolder))
        return {path, refusal};
    if (const auto refusal = refusalOf(canonicalFile))
        return {path, refusal};
    return {canonicalFile, std::nullopt};
}

} // namespace Tolva::PluginLocation
