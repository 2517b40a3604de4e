/*
 * Runs queued HTTP downloads on one worker thread, streaming each 2xx body into a staged file. A
 * request only queues a job; the worker turns jobs into curl handles, drives them together, judges
 * each ended one and posts its outcome to the main queue. The job queue and stop flag are shared
 * under the mutex, while running transfers belong to the worker. It sleeps on the condition
 * variable when idle and in curl's poll when busy, so new work or a stop must wake both.
 */
#include "TolvaCore/Nearby/Files/HttpDownloads.h"

#include "TolvaCore/Nearby/FileServer/StagedUpload.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

namespace Tolva::Multipeer {
namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    // curl's global set-up must come before any handle is made, and must not run twice at once
    // from two downloaders.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// Its address is handed to curl as callback data, so it lives behind a unique_ptr and must not
// move while its handle is in use.
struct HttpDownloads::Transfer {
    Job job;
    CURL* easy = nullptr;
    std::unique_ptr<FileServer::StagedUpload> upload;
    curl_off_t written = 0;
    curl_off_t limit = 0;
    bool writeFailed = false;

    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
    }

    long status() const
    {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // Only a 2xx body is written; another answer's body is read and dropped.
    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        // Returning fewer bytes than were given makes curl abort the transfer, which then reaches
        // finish() with an error result.
        auto* self = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        const long code = self->status();
        if (code < 200 || code > 299)
            return bytes;
        if (!self->upload) {
            if (!self->job.stagingFolder)
                return 0;
            self->upload = std::make_unique<FileServer::StagedUpload>(*self->job.stagingFolder);
            if (!self->upload->beginFile(self->job.name)) {
                self->writeFailed = true;
                return 0;
            }
        }
        // The limit is checked before writing: with a limit of 10 and 8 written, a chunk of 4 is
        // refused whole.
        if (self->written + static_cast<curl_off_t>(bytes) > self->limit ||
            !self->upload->write(QByteArrayView(data, static_cast<qsizetype>(bytes)))) {
            self->writeFailed = true;
            return 0;
        }
        self->written += static_cast<curl_off_t>(bytes);
        return bytes;
    }
};

HttpDownloads::HttpDownloads(long connectionsPerHost, std::chrono::seconds timeout, quint64 maximumFileSize)
    : connectionsPerHost_(connectionsPerHost), timeout_(timeout), maximumFileSize_(maximumFileSize)
{
    initialiseCurlOnce();
    CURLM* multi = curl_multi_init();
    // A host's few connections are kept and each carries one request after another, never two at once.
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, connectionsPerHost_);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
    multi_ = multi;
    // Started last, since run() reads multi_ at once.
    thread_ = std::thread([this] { run(); });
}

HttpDownloads::~HttpDownloads()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    // The multi handle may be freed only once the worker has left it.
    thread_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpDownloads::download(const QUrl& url, const std::optional<QString>& stagingFolder, const QString& name,
                             std::function<void(Outcome)> done)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({url, stagingFolder, name, std::move(done)});
    }
    wake_.notify_one();
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpDownloads::run()
{
    auto* multi = static_cast<CURLM*>(multi_);
    std::vector<std::unique_ptr<Transfer>> running;
    for (;;) {
        std::deque<Job> taken;
        {
            std::unique_lock lock(mutex_);
            // Nothing under way: sleep until asked, with no timer.
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty() || !running.empty(); });
            if (stopping_)
                break;
            // Taken in one swap, so the lock is not held while curl works and download() does not
            // wait on the network.
            taken.swap(jobs_);
        }
        for (Job& job : taken) {
            auto transfer = std::make_unique<Transfer>();
            transfer->job = std::move(job);
            transfer->limit = static_cast<curl_off_t>(maximumFileSize_);
            transfer->easy = curl_easy_init();
            // curl copies the address, so this buffer may go at the end of the loop body.
            const QByteArray url = transfer->job.url.toEncoded();
            curl_easy_setopt(transfer->easy, CURLOPT_URL, url.constData());
            curl_easy_setopt(transfer->easy, CURLOPT_WRITEFUNCTION, &Transfer::write);
            curl_easy_setopt(transfer->easy, CURLOPT_WRITEDATA, transfer.get());
            curl_easy_setopt(transfer->easy, CURLOPT_PRIVATE, transfer.get());
            curl_easy_setopt(transfer->easy, CURLOPT_TIMEOUT, static_cast<long>(timeout_.count()));
            // Signals for timeouts do not suit a process with several threads.
            curl_easy_setopt(transfer->easy, CURLOPT_NOSIGNAL, 1L);
            // Large reads: fewer hand-overs to the file for a song of many megabytes.
            curl_easy_setopt(transfer->easy, CURLOPT_BUFFERSIZE, 512L * 1024);
            curl_easy_setopt(transfer->easy, CURLOPT_PROTOCOLS_STR, "http");
            curl_multi_add_handle(multi, transfer->easy);
            running.push_back(std::move(transfer));
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // The message dies with the removal of its handle, so transfer and result are read
            // first.
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const int result = message->data.result;
            curl_multi_remove_handle(multi, message->easy_handle);
            finish(transfer, result);
            // Frees the transfer and its handle; finish() is done with both by now.
            std::erase_if(running, [transfer](const std::unique_ptr<Transfer>& t) { return t.get() == transfer; });
        }
        // Returns early on network activity or a wake-up, else after one second.
        if (!running.empty())
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // On stopping, handles leave the multi before `running` is destroyed; the unkept uploads then
    // remove their partial files.
    for (const std::unique_ptr<Transfer>& transfer : running)
        curl_multi_remove_handle(multi, transfer->easy);
}

void HttpDownloads::finish(Transfer* transfer, int result)
{
    Outcome outcome;
    outcome.status = transfer->status();
    // Stays below zero when the answer named no length; then whatever arrived counts as complete.
    // With a length of 100, 90 written bytes leave the outcome at failed.
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const bool success = outcome.status >= 200 && outcome.status <= 299;
    if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST) {
        outcome.kind = Outcome::Kind::unreachable;
    } else if (result == CURLE_OK && !success) {
        outcome.kind = Outcome::Kind::refused;
    } else if (result == CURLE_OK && (announced < 0 || announced == transfer->written)) {
        // An empty body opened no file: it is made now.
        if (!transfer->upload && transfer->job.stagingFolder) {
            transfer->upload = std::make_unique<FileServer::StagedUpload>(*transfer->job.stagingFolder);
            if (!transfer->upload->beginFile(transfer->job.name))
                transfer->upload.reset();
        }
        if (transfer->upload && transfer->upload->endFile()) {
            outcome.kind = Outcome::Kind::stored;
            // keep() releases the file from the upload, so the reset below does not delete it.
            outcome.path = transfer->upload->keep().front().path;
        }
    }
    if (outcome.kind != Outcome::Kind::stored)
        qCInfo(Log::sync).noquote() << "A download from a nearby device was not kept:" << transfer->job.name
                                    << "result" << result << "status" << outcome.status;
    transfer->upload.reset(); // what was not kept goes
    VeskKitCore::onMainQueue([done = std::move(transfer->job.done), outcome] {
        if (done)
            done(outcome);
    });
}

} // namespace Tolva::Multipeer
