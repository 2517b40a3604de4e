#pragma once

#include "TolvaCore/Nearby/Files/FilePorts.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace Tolva::Multipeer {

// Downloads over HTTP into the staging folder on a thread of their own (libcurl's multi interface), a
// few connections per host at a time. A body is written under a partial name as it comes and put in
// place, under the file's name reduced to one safe component and made unique, only when the answer was
// 2xx and exactly its announced length arrived; anything else leaves nothing behind.
// Any thread may ask; every outcome is told on the main queue. An idle downloader waits without a timer.
class HttpDownloads {
public:
    struct Outcome {
        enum class Kind {
            stored,      // in `path`
            unreachable, // the host could not be found or connected to
            refused,     // an answer other than 2xx (`status`)
            failed,      // cut short, timed out, or not writable here
        };
        Kind kind = Kind::failed;
        long status = 0;
        QString path;
    };

    // A body longer than `maximumFileSize` is cut off and kept nowhere.
    explicit HttpDownloads(long connectionsPerHost = 4, std::chrono::seconds timeout = std::chrono::seconds(600),
                           quint64 maximumFileSize = maximumReceivedFileSize);
    // Ends every download under way (their outcomes are not told) and the thread.
    ~HttpDownloads();

    HttpDownloads(const HttpDownloads&) = delete;
    HttpDownloads& operator=(const HttpDownloads&) = delete;

    // `stagingFolder` none: the download is made but nothing kept (failed).
    void download(const QUrl& url, const std::optional<QString>& stagingFolder, const QString& name,
                  std::function<void(Outcome)> done);

private:
    struct Job {
        QUrl url;
        std::optional<QString> stagingFolder;
        QString name;
        std::function<void(Outcome)> done;
    };
    struct Transfer;

    void run();
    void finish(Transfer* transfer, int result);

    const long connectionsPerHost_;
    const std::chrono::seconds timeout_;
    const quint64 maximumFileSize_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;   // guarded by mutex_
    bool stopping_ = false;  // guarded by mutex_
    void* multi_ = nullptr;  // the thread's own, made before it starts
    std::thread thread_;
};

} // namespace Tolva::Multipeer
