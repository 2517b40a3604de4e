#include "TolvaCore/Shell/IncomingRequests.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Shell/ShortcutItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace Tolva::IncomingRequests {

namespace {

IncomingRequest rejected(QString reason, QUrl url = {})
{
    return {IncomingRequest::Kind::rejected, std::move(url), std::move(reason), {}};
}

bool isPlaylistFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8");
}

// What the operating system says a path is. Qt's file classes would also answer for Qt's own resource
// file system (":/..."), which is never the user's.
enum class PathKind { missing, folder, file, other };

PathKind kindOf(const QString& absolutePath)
{
    struct stat status {};
    if (::stat(QFile::encodeName(absolutePath).constData(), &status) != 0)
        return PathKind::missing;
    if (S_ISDIR(status.st_mode))
        return PathKind::folder;
    if (S_ISREG(status.st_mode))
        return PathKind::file;
    return PathKind::other;
}

IncomingRequest localPath(const QString& path, const QString& workingFolder)
{
    const QString absolute = QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : workingFolder + QLatin1Char('/') + path);
    // The system reads a path only up to a NUL, so "/music\0/x" would open "/music": no path holds one
    // (nor the working folder a relative one is taken in).
    if (absolute.contains(QChar(u'\0')))
        return rejected(QStringLiteral("A path cannot hold a NUL character: %1").arg(QString(absolute).replace(QChar(u'\0'), QStringLiteral("\\0"))));
    const QUrl url = QUrl::fromLocalFile(absolute);
    const PathKind kind = absolute.startsWith(QLatin1Char('/')) ? kindOf(absolute) : PathKind::missing;
    if (kind == PathKind::missing)
        return rejected(QStringLiteral("No such file or folder: %1").arg(path), url);
    // A device node, FIFO or socket is never read as music: opening one can block or never end.
    if (kind == PathKind::other)
        return rejected(QStringLiteral("Not a regular file or folder: %1").arg(path), url);
    if (kind == PathKind::folder || AudioFiles::isAudioFile(absolute))
        return {IncomingRequest::Kind::importFile, url, {}, {}};
    if (isPlaylistFile(absolute))
        return {IncomingRequest::Kind::playlistFile, url, {}, {}};
    return rejected(QStringLiteral("Cannot open %1: no audio file, folder or playlist there").arg(path), url);
}

IncomingRequest classifyText(const QString& argument, const QString& workingFolder)
{
    if (argument.isEmpty())
        return rejected(QStringLiteral("Empty argument"));
    const QUrl url(argument, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // A one-letter "scheme" is a path such as "C:", never a URL.
    if (url.isValid() && scheme.size() > 1) {
        if (scheme == QLatin1String(ownScheme))
            return {IncomingRequest::Kind::ownUrl, url, {}, {}};
        if (scheme == QLatin1String("file")) {
            if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
                return rejected(QStringLiteral("Not a local file: %1").arg(argument), url);
            return localPath(url.toLocalFile(), workingFolder);
        }
        return rejected(QStringLiteral("Unsupported address: %1").arg(argument), url);
    }
    return localPath(argument, workingFolder);
}

} // namespace

IncomingRequest classify(const QString& argument, const QString& workingFolder)
{
    IncomingRequest request = classifyText(argument, workingFolder);
    request.argument = argument;
    return request;
}

std::vector<IncomingRequest> classifyAll(const QStringList& texts, const QString& workingFolder)
{
    std::vector<IncomingRequest> requests;
    bool optionsEnded = false;
    for (const QString& text : texts) {
        if (!optionsEnded && text == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && text.startsWith(QLatin1Char('-'))) {
            if (!ShortcutItems::typeOfArgument(text).isEmpty())
                requests.push_back({IncomingRequest::Kind::shortcut, {}, {}, text});
            continue;
        }
        requests.push_back(classify(text, workingFolder));
    }
    return requests;
}

std::vector<IncomingRequest> classifyArguments(const QStringList& arguments, const QString& workingFolder)
{
    return classifyAll(arguments.mid(1), workingFolder);
}

std::optional<OwnCommand> ownCommand(const QUrl& url)
{
    if (url.scheme() != QLatin1String(ownScheme))
        return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded);
    // Hosts are lowered by URL parsing; the commands are matched without case.
    if (host.compare(QLatin1String("openPlayer"), Qt::CaseInsensitive) == 0)
        return OwnCommand::openPlayer;
    if (host.compare(QLatin1String("playPause"), Qt::CaseInsensitive) == 0)
        return OwnCommand::playPause;
    if (host.compare(QLatin1String("previous"), Qt::CaseInsensitive) == 0)
        return OwnCommand::previous;
    if (host.compare(QLatin1String("next"), Qt::CaseInsensitive) == 0)
        return OwnCommand::next;
    return std::nullopt;
}

} // namespace Tolva::IncomingRequests
