#include "TolvaCore/Import/ImportJournal.h"

#include "TolvaCore/Import/ImportPaths.h"

#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace Tolva {

ImportJournal::ImportJournal(const QString& libraryFolder)
    : libraryFolder_(libraryFolder),
      file_(libraryFolder + u'/' + QString::fromLatin1(filePrefix) + QUuid::createUuid().toString(QUuid::Id128))
{
}

ImportJournal::~ImportJournal()
{
    // Left in place unless finished: that is what the next launch looks for.
    file_.close();
}

bool ImportJournal::record(const QString& storedPath)
{
    const std::lock_guard lock(mutex_);
    if (!file_.isOpen() && !file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line = ImportPaths::relativePath(libraryFolder_, storedPath).toUtf8() + '\n';
    // Written through at once: the kernel keeps it when the process dies.
    return file_.write(line) == line.size() && file_.flush();
}

void ImportJournal::finish()
{
    const std::lock_guard lock(mutex_);
    if (file_.isOpen())
        file_.close();
    // One left behind only makes the next launch look for songs it already has.
    if (file_.exists() && !file_.remove())
        qCWarning(Log::import).noquote() << "Could not remove the import journal" << file_.fileName() << file_.errorString();
}

QStringList ImportJournal::leftBehind(const QString& libraryFolder)
{
    QStringList journals;
    const QStringList names = QDir(libraryFolder).entryList({QString::fromLatin1(filePrefix) + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        journals << libraryFolder + u'/' + name;
    return journals;
}

QStringList ImportJournal::pendingFiles(const QString& libraryFolder, const QString& journal)
{
    QFile file(journal);
    QStringList files;
    if (!file.open(QIODevice::ReadOnly))
        return files;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QString relative = QString::fromUtf8(line);
        if (relative.isEmpty())
            continue;
        // A path noted for a store that never happened names nothing.
        const std::optional<QString> path = LibraryFilePaths::resolvedInside(libraryFolder, relative);
        if (path && QFileInfo(*path).isFile())
            files << *path;
    }
    return files;
}

} // namespace Tolva
