#include "TolvaCore/Import/FileStore.h"

#include "TolvaCore/Import/ImportPaths.h"

#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Logging/Logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace Tolva {

namespace {

constexpr qint64 chunkSize = 1 << 20;

void trace(const QString& line)
{
    static const VeskKitCore::Logging logging = [] {
        VeskKitCore::Logging made;
        made.setLoggingName(QStringLiteral("LocalFileImporter"));
        return made;
    }();
    logging.log(line);
}

} // namespace

FileStore::FileStore(QString libraryFolder)
    : libraryFolder_(ImportPaths::resolved(libraryFolder)),
      inbox_(ImportPaths::resolved(ImportPaths::stagingFolder(libraryFolder_, ImportPaths::inboxName))),
      received_(ImportPaths::resolved(ImportPaths::stagingFolder(libraryFolder_, ImportPaths::receivedName)))
{
}

bool FileStore::isInsideLibrary(const QString& resolvedPath) const
{
    return resolvedPath.startsWith(libraryFolder_ + u'/');
}

QString FileStore::organizedPath(const SongFileData& record) const
{
    const QString artist = ImportPaths::sanitizedComponent(record.albumArtistName.value_or(EntityStrings::unknownArtist()));
    const QString album = ImportPaths::sanitizedComponent(record.albumTitle.value_or(EntityStrings::unknownAlbum()));
    const QString fileName = QFileInfo(record.path).fileName();
    QString name;
    if (record.title) {
        const QString extension = fileName.section(u'.', -1);
        const QString number = record.trackNumber ? QString::asprintf("%02d ", *record.trackNumber) : QString();
        name = ImportPaths::sanitizedComponent(number + *record.title, extension);
    } else {
        name = ImportPaths::sanitizedComponent(fileName);
    }
    return libraryFolder_ + QStringLiteral("/Artists/") + artist + u'/' + album + u'/' + name;
}

QString FileStore::flatPath(const SongFileData& record) const
{
    return libraryFolder_ + u'/' + ImportPaths::sanitizedComponent(QFileInfo(record.path).fileName());
}

bool FileStore::mayMove(const QString& resolvedSource) const
{
    return isInsideLibrary(resolvedSource) || resolvedSource.startsWith(inbox_ + u'/') || resolvedSource.startsWith(received_ + u'/');
}

std::optional<QString> FileStore::store(const QString& source, const QString& destination) const
{
    const QString resolvedDestination = ImportPaths::resolved(destination);
    if (!isInsideLibrary(resolvedDestination)) {
        trace(QStringLiteral("Refusing destination outside the library folder: ") + destination);
        return std::nullopt;
    }
    const QString resolvedSource = ImportPaths::resolved(source);
    const QFileInfo target(destination);
    if (target.exists()) {
        if (resolvedSource == resolvedDestination)
            return destination;
        if (contentsEqual(source, destination)) {
            if (mayMove(resolvedSource))
                QFile::remove(source);
            return destination;
        }
        const QFileInfo from(source);
        if (from.absolutePath() == target.absolutePath() && from.suffix() == target.suffix()
            && from.fileName().startsWith(target.completeBaseName() + QStringLiteral(" (")))
            return source;
        return store(source, uniqueDestination(destination));
    }
    if (!QDir().mkpath(target.absolutePath())) {
        trace(QStringLiteral("Failed to relocate files: cannot create ") + target.absolutePath());
        return std::nullopt;
    }
    if (mayMove(resolvedSource)) {
        if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
            return destination;
        // Another volume: copy, then remove the original only once the copy is whole.
        if (!copyVerified(source, destination))
            return std::nullopt;
        QFile::remove(source);
        return destination;
    }
    if (!copyVerified(source, destination)) {
        trace(QStringLiteral("Failed to relocate files: copy of ") + source);
        return std::nullopt;
    }
    return destination;
}

bool FileStore::contentsEqual(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    while (!a.atEnd()) {
        const QByteArray left = a.read(chunkSize);
        const QByteArray right = b.read(chunkSize);
        if (left.isEmpty() || left != right)
            return false;
    }
    return b.atEnd();
}

QString FileStore::uniqueDestination(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    for (int counter = 1;; ++counter) {
        const QString name = extension.isEmpty() ? QStringLiteral("%1 (%2)").arg(base).arg(counter)
                                                 : QStringLiteral("%1 (%2).%3").arg(base).arg(counter).arg(extension);
        const QString candidate = info.absolutePath() + u'/' + name;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool FileStore::copyVerified(const QString& source, const QString& destination)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo target(destination);
    const QString temporary = target.absolutePath() + u'/' + QString::fromLatin1(ImportPaths::partialPrefix)
        + QUuid::createUuid().toString(QUuid::Id128);
    QFile output(temporary);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    qint64 copied = 0;
    bool failed = false;
    while (true) {
        const QByteArray chunk = input.read(chunkSize);
        if (chunk.isEmpty()) {
            // An empty read is the end only when the device says so; otherwise the read failed.
            failed = !input.atEnd();
            break;
        }
        if (output.write(chunk) != chunk.size()) {
            failed = true;
            break;
        }
        copied += chunk.size();
    }
    failed = failed || !output.flush() || copied != QFileInfo(source).size();
    output.close();
    if (failed || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

int FileStore::removeLeftoverPartials() const
{
    int removed = 0;
    QDirIterator walk(libraryFolder_, {QString::fromLatin1(ImportPaths::partialPrefix) + u'*'},
                      QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        if (QFile::remove(walk.next()))
            ++removed;
    }
    return removed;
}

void FileStore::removeEmptyFolders(const QString& folder)
{
    const QFileInfoList children = QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& child : children) {
        if (child.isSymLink())
            continue;
        removeEmptyFolders(child.absoluteFilePath());
        removeFolderIfEmpty(child.absoluteFilePath());
    }
}

bool FileStore::removeFolderIfEmpty(const QString& folder)
{
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries == QStringList{QStringLiteral(".DS_Store")})
        QFile::remove(folder + QStringLiteral("/.DS_Store"));
    return QDir().rmdir(folder);
}

} // namespace Tolva
