#include "TolvaCore/Maintenance/MusicFolderScanner.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <set>
#include <stdexcept>

#include <dirent.h>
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

namespace {

// A walk with readdir: the entry types come with the names, so only links and unknown types are
// looked up. Folders reached twice through links are walked once.
// With `times`, each audio file's modification time is read too, relative to its open folder, which
// spares the kernel a walk of the whole path per file.
void walk(const QByteArray& folder, std::set<std::pair<dev_t, ino_t>>& visited, std::vector<QString>& files,
          std::vector<qint64>* times)
{
    DIR* directory = ::opendir(folder.constData());
    if (!directory)
        return;
    struct stat own {};
    if (::fstat(::dirfd(directory), &own) == 0 && !visited.insert({own.st_dev, own.st_ino}).second) {
        ::closedir(directory);
        return;
    }
    std::vector<QByteArray> folders;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = folder + '/' + entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat target {};
            if (::stat(path.constData(), &target) != 0)
                continue;
            type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR)
            folders.push_back(path);
        else if (type == DT_REG) {
            const QString name = QFile::decodeName(entry->d_name);
            if (!isAudioName(name))
                continue;
            if (times) {
                struct stat file {};
                if (::fstatat(::dirfd(directory), entry->d_name, &file, 0) != 0)
                    continue;
                times->push_back(static_cast<qint64>(file.st_mtim.tv_sec) * 1000 + file.st_mtim.tv_nsec / 1000000);
            }
            files.push_back(QFile::decodeName(path));
        }
    }
    ::closedir(directory);
    for (const QByteArray& each : folders)
        walk(each, visited, files, times);
}

} // namespace

std::vector<QString> enumerateAudioFiles(const QString& folder, std::vector<qint64>* modificationTimes)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        throw std::runtime_error("the music folder cannot be listed");
    std::vector<QString> files;
    std::set<std::pair<dev_t, ino_t>> visited;
    QString root = folder;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    walk(QFile::encodeName(root), visited, files, modificationTimes);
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
