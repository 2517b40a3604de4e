#include "TolvaCore/Maintenance/MusicFolderScanner.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>
#include <sys/stat.h>

namespace Tolva::MusicFolderScanner {

bool isAudioName(const QString& name)
{
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("m4b"), QStringLiteral("m4p"), QStringLiteral("mp4"),
        QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("aifc"), QStringLiteral("caf"), QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
        QStringLiteral("wma"), QStringLiteral("ape"), QStringLiteral("wv"), QStringLiteral("mpc"), QStringLiteral("alac"),
        QStringLiteral("dsf"), QStringLiteral("dff"), QStringLiteral("mp2"), QStringLiteral("amr"), QStringLiteral("ac3")};
    static const QStringList ignoredSuffixes{QStringLiteral(".tmp"), QStringLiteral(".download"), QStringLiteral(".part"),
                                             QStringLiteral(".crdownload")};
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('~')))
        return false;
    for (const QString& suffix : ignoredSuffixes)
        if (name.endsWith(suffix))
            return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

std::vector<QString> enumerateAudioFiles(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        throw std::runtime_error("the music folder cannot be listed");
    std::vector<QString> files;
    QDirIterator iterator(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (iterator.hasNext()) {
        const QString path = iterator.next();
        if (isAudioName(iterator.fileName()) && !path.mid(folder.size()).contains(QStringLiteral("/.")))
            files.push_back(path);
    }
    return files;
}

bool modifiedSince(const QString& path, const QDateTime& since)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    const qint64 modified = static_cast<qint64>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return modified > since.toMSecsSinceEpoch();
}

QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace Tolva::MusicFolderScanner
