#pragma once

#include "TolvaCore/Nearby/Files/FilePorts.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Tolva::Multipeer {

// Downloads over HTTP into the staging folder on a thread of their own (libcurl's multi interface), a
// few connections per host at a time. A body is written under a partial name as it comes and put in
// place, under the file's name reduced to one safe component and made unique, only when the answer was
// 2xx and exactly its announced length arrived; anything else leaves nothing behind.
// A large file (from `splitFrom` bytes) from a server that takes byte ranges, asked for while nothing
// else is under way or waiting, comes over every connection its host allows at once, each bringing one
// span: the first answer is cut at its span's end and the others ask for theirs. Each span must come
// as a 206 naming exactly that span of a body of that size; any other answer, or any span cut short,
// fails the whole file.
// Any thread may ask; every outcome is told on the main queue. An idle downloader waits without a timer.
// `running_`, `added_` and everything in them belong to the downloader's thread.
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

    static constexpr quint64 defaultSplitFrom = 64 * 1024 * 1024;

    // A body longer than `maximumFileSize` is cut off and kept nowhere.
    explicit HttpDownloads(long connectionsPerHost = 4, std::chrono::seconds timeout = std::chrono::seconds(600),
                           quint64 maximumFileSize = maximumReceivedFileSize, quint64 splitFrom = defaultSplitFrom);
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
    struct Download;
    struct Transfer;

    void run();
    void start(Job job);
    Transfer* add(std::shared_ptr<Download> download, qint64 first, qint64 length);
    // The first body bytes of a transfer arrived: whether to take them, and where they go.
    bool begin(Transfer& transfer);
    void split(Transfer& first, qint64 size);
    size_t take(Transfer& transfer, const char* data, size_t bytes);
    void finish(Transfer* transfer, int result);
    // Ends the transfers still under way for downloads that failed.
    void sweep();
    bool othersWaiting();

    const long connectionsPerHost_;
    const std::chrono::seconds timeout_;
    const quint64 maximumFileSize_;
    const quint64 splitFrom_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;   // guarded by mutex_
    bool stopping_ = false;  // guarded by mutex_
    void* multi_ = nullptr;  // the thread's own, made before it starts
    std::vector<std::unique_ptr<Transfer>> running_; // the thread's own
    std::vector<Transfer*> added_;                   // made in a callback, handed to curl after it returns
    std::thread thread_;
};

} // namespace Tolva::Multipeer
