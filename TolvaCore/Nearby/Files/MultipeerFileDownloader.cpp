/*
 * Turns file URLs named by another device into addresses on its server, starts the downloads and
 * reports how each ended. Preparing comes first: it places stubs and starts the overall progress,
 * without which started files would not count into the whole. Outcomes come back on the main
 * thread and go to one of three handlers, so the handlers should be set before the first download.
 */
#include "TolvaCore/Nearby/Files/MultipeerFileDownloader.h"

#include "TolvaCore/Nearby/Files/FilePorts.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva::Multipeer {

MultipeerFileDownloader::MultipeerFileDownloader(DownloadProgressModel& progress, Folders folders)
    : progress_(progress), folders_(std::move(folders))
{
}

void MultipeerFileDownloader::prepareDownloads(const QList<QUrl>& files, const std::function<void()>& preparing)
{
    TOLVA_ASSERT_MAIN_THREAD();
    for (const QUrl& url : files)
        progress_.stubUnlessRunning(transferName(url));
    const qint64 units = files.size() * DownloadProgressModel::unitsPerFile;
    // With three files, 30 units are added to a running whole or begin a new one; only a new one
    // runs `preparing`.
    if (progress_.hasOverall()) {
        progress_.addToOverall(units);
        return;
    }
    progress_.startOverall(units);
    if (preparing)
        preparing();
}

std::optional<QString> MultipeerFileDownloader::relativePath(const QUrl& file) const
{
    const QString text = file.toString(QUrl::FullyEncoded);
    if (const std::optional<QString> music = folders_.music ? folders_.music() : std::nullopt) {
        // Both sides are compared percent-encoded, and the closing slash keeps a folder "Music2"
        // from matching "Music".
        QString prefix = QUrl::fromLocalFile(*music).toString(QUrl::FullyEncoded);
        if (!prefix.endsWith(u'/'))
            prefix += u'/';
        if (text.startsWith(prefix) && text.size() > prefix.size())
            return text.mid(prefix.size());
    }
    static const QString documents = QStringLiteral("/Documents/");
    // So /x/Documents/Rock/a.mp3 gives Rock/a.mp3; a path ending at the folder itself does not
    // match.
    if (const qsizetype at = text.lastIndexOf(documents); at >= 0 && at + documents.size() < text.size())
        return text.mid(at + documents.size());
    // A file of a device laid out otherwise is asked for by its whole path; its server serves it only
    // from inside its library folder.
    const QString path = file.path(QUrl::FullyEncoded);
    if (file.isLocalFile() && path.size() > 1)
        return path.mid(1);
    return std::nullopt;
}

std::optional<QUrl> MultipeerFileDownloader::downloadAddress(const QUrl& file, const QUrl& base) const
{
    const std::optional<QString> relative = relativePath(file);
    if (!relative)
        return std::nullopt;
    QString text = base.toString(QUrl::FullyEncoded);
    if (!text.endsWith(u'/'))
        text += u'/';
    text += (usesNewProtocol ? QStringLiteral("files/") : QStringLiteral("Documents/")) + *relative;
    // Strict parsing turns a malformed address into none instead of repairing it.
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid())
        return std::nullopt;
    return address;
}

void MultipeerFileDownloader::download(const QList<QUrl>& files, const QUrl& base)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::optional<QString> staging = folders_.staging ? folders_.staging() : std::nullopt;
    for (const QUrl& file : files) {
        const QString name = transferName(file);
        const std::optional<QUrl> address = downloadAddress(file, base);
        if (!address) {
            finished(name, {HttpDownloads::Outcome::Kind::failed, 0, {}});
            continue;
        }
        // Byte counts are not passed on here, so an entry goes from 0 of 1 straight to 1 of 1.
        progress_.fileProgress.insert(name, FileProgress{0, 1, false});
        progress_.addChild(name);
        downloads_.download(*address, staging, name, [this, alive = std::weak_ptr<bool>(alive_), name](const HttpDownloads::Outcome& outcome) {
            // An outcome may still wait in the main queue when this object is destroyed; the
            // expired pointer then stops the use of `this`.
            if (alive.lock())
                finished(name, outcome);
        });
    }
}

void MultipeerFileDownloader::finished(const QString& name, const HttpDownloads::Outcome& outcome)
{
    TOLVA_ASSERT_MAIN_THREAD();
    using Kind = HttpDownloads::Outcome::Kind;
    if (outcome.kind == Kind::stored) {
        progress_.fileProgress.insert(name, FileProgress{1, 1, false});
        if (handlers_.fileComplete)
            handlers_.fileComplete(outcome.path);
    } else if (outcome.kind == Kind::unreachable) {
        // Carries no name, and may run once for each file of a batch when the host is down.
        if (handlers_.downloadFailed)
            handlers_.downloadFailed();
    } else if (handlers_.fileFailed) {
        handlers_.fileFailed(name);
    }
}

} // namespace Tolva::Multipeer
