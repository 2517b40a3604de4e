#include "TolvaCore/Shell/IncomingRequests.h"

#include <QDir>
#include <QFileInfo>

namespace Tolva::IncomingRequests {

namespace {

IncomingRequest rejected(QString reason, QUrl url = {})
{
    return {IncomingRequest::Kind::rejected, std::move(url), std::move(reason)};
}

IncomingRequest localPath(const QString& path)
{
    const QFileInfo info(path);
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (!info.exists())
        return rejected(QStringLiteral("No such file or folder: %1").arg(path), url);
    // A device node, FIFO or socket is never read as music: opening one can block or never end.
    if (!info.isDir() && !info.isFile())
        return rejected(QStringLiteral("Not a regular file or folder: %1").arg(path), url);
    const QFileInfo target(info.canonicalFilePath());
    if (!target.isDir() && !target.isFile())
        return rejected(QStringLiteral("Not a regular file or folder: %1").arg(path), url);
    return {IncomingRequest::Kind::importFile, url, {}};
}

} // namespace

IncomingRequest classify(const QString& argument, const QString& workingFolder)
{
    if (argument.isEmpty())
        return rejected(QStringLiteral("Empty argument"));
    const QUrl url(argument, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // A one-letter "scheme" is a path such as "C:", never a URL.
    if (url.isValid() && scheme.size() > 1) {
        if (scheme == QLatin1String(ownScheme))
            return {IncomingRequest::Kind::ownUrl, url, {}};
        if (scheme == QLatin1String("file")) {
            if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
                return rejected(QStringLiteral("Not a local file: %1").arg(argument), url);
            return localPath(url.toLocalFile());
        }
        return rejected(QStringLiteral("Unsupported address: %1").arg(argument), url);
    }
    return localPath(QDir(workingFolder).absoluteFilePath(argument));
}

std::vector<IncomingRequest> classifyArguments(const QStringList& arguments, const QString& workingFolder)
{
    std::vector<IncomingRequest> requests;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')))
            continue;
        requests.push_back(classify(argument, workingFolder));
    }
    return requests;
}

} // namespace Tolva::IncomingRequests
