#pragma once

#include "TolvaCore/Nearby/Files/DownloadProgressModel.h"
#include "TolvaCore/Nearby/Files/HttpDownloads.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva::Multipeer {

// Fetches the files a transfer asks for from the other device's file server, at most four at a time,
// into the staging folder, and tells each one that arrived, each that did not, and a server that cannot
// be reached. Main thread (asserted); the downloads run on their own thread.
class MultipeerFileDownloader {
public:
    struct Handlers {
        std::function<void(const QString& path)> fileComplete; // in staging
        std::function<void(const QString& name)> fileFailed;   // refused or cut short: it will not come
        std::function<void()> downloadFailed;                  // the server cannot be reached
    };
    struct Folders {
        std::function<std::optional<QString>()> staging; // called on the main thread
        std::function<std::optional<QString>()> music;   // this library's folder
    };

    MultipeerFileDownloader(DownloadProgressModel& progress, Folders folders);

    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    // Whether the device's server takes paths below "files/" (else below "Documents/").
    bool usesNewProtocol = true;

    // Stubs for the files to come, and their weight in the overall progress; the first preparation starts
    // the overall progress and runs `preparing`.
    void prepareDownloads(const QList<QUrl>& files, const std::function<void()>& preparing = {});
    // Starts one download per file from the device's server at `base`. A file without a path the server
    // knows is reported failed.
    void download(const QList<QUrl>& files, const QUrl& base);

    // The path of a file below the device's folder, still percent-encoded; none when there is none.
    std::optional<QString> relativePath(const QUrl& file) const;
    // The address of a file on the device's server.
    std::optional<QUrl> downloadAddress(const QUrl& file, const QUrl& base) const;

private:
    void finished(const QString& name, const HttpDownloads::Outcome& outcome);

    DownloadProgressModel& progress_;
    Folders folders_;
    Handlers handlers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    HttpDownloads downloads_;
};

} // namespace Tolva::Multipeer
