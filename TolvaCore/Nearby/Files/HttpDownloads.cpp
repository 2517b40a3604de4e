#include "TolvaCore/Nearby/Files/HttpDownloads.h"

#include "TolvaCore/Nearby/FileServer/StagedUpload.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <curl/curl.h>

namespace Tolva::Multipeer {
namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<qint64> spanNumber(QByteArrayView text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 && !text.trimmed().startsWith('+') ? std::optional(value) : std::nullopt;
}

} // namespace

// One file asked for: over one transfer, or over several at once, each writing its span.
struct HttpDownloads::Download {
    Job job;
    std::unique_ptr<FileServer::StagedUpload> upload; // opened with the first 2xx body bytes
    long status = 0;      // of the first answer
    qint64 size = -1;     // once it comes in spans: the whole body's length
    int transfers = 0;    // under way for it
    bool failed = false;  // a span failed: the others stop

    bool inSpans() const { return size >= 0; }
};

struct HttpDownloads::Transfer {
    // What a "content-range" value says: "bytes first-last/size".
    struct ContentSpan {
        qint64 first = 0;
        qint64 last = 0;
        qint64 size = 0;
    };

    HttpDownloads* owner = nullptr;
    std::shared_ptr<Download> download;
    CURL* easy = nullptr;
    qint64 first = 0;    // where its bytes go in the file, once in spans
    qint64 length = -1;  // its span's length; none while it is the whole answer
    bool ranged = false; // it asked for its span
    qint64 written = 0;
    bool begun = false;
    bool taking = false; // its body is written (a 2xx answer)
    bool writeFailed = false;
    bool acceptsRanges = false;
    std::optional<ContentSpan> contentSpan;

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

    qint64 announced() const
    {
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return static_cast<qint64>(length);
    }

    static std::optional<ContentSpan> parseContentSpan(QByteArrayView value)
    {
        value = value.trimmed();
        if (!value.startsWith("bytes "))
            return std::nullopt;
        value = value.sliced(6);
        const qsizetype dash = value.indexOf('-');
        const qsizetype slash = value.indexOf('/');
        if (dash < 0 || slash < dash)
            return std::nullopt;
        const std::optional<qint64> first = spanNumber(value.first(dash));
        const std::optional<qint64> last = spanNumber(value.sliced(dash + 1, slash - dash - 1));
        const std::optional<qint64> size = spanNumber(value.sliced(slash + 1));
        if (!first || !last || !size || *first > *last || *last >= *size)
            return std::nullopt;
        return ContentSpan{*first, *last, *size};
    }

    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        return self->owner->take(*self, data, size * count);
    }

    static size_t header(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        const QByteArrayView line(data, static_cast<qsizetype>(size * count));
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
            const QByteArrayView value = line.sliced(colon + 1);
            if (name == "accept-ranges")
                self->acceptsRanges = value.trimmed().compare("bytes", Qt::CaseInsensitive) == 0;
            else if (name == "content-range")
                self->contentSpan = parseContentSpan(value);
        }
        return size * count;
    }
};

HttpDownloads::HttpDownloads(long connectionsPerHost, std::chrono::seconds timeout, quint64 maximumFileSize, quint64 splitFrom)
    : connectionsPerHost_(connectionsPerHost), timeout_(timeout), maximumFileSize_(maximumFileSize), splitFrom_(splitFrom)
{
    initialiseCurlOnce();
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, connectionsPerHost_);
    multi_ = multi;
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

bool HttpDownloads::othersWaiting()
{
    std::lock_guard lock(mutex_);
    return !jobs_.empty();
}

void HttpDownloads::run()
{
    auto* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        std::deque<Job> taken;
        {
            std::unique_lock lock(mutex_);
            // Nothing under way: sleep until asked, with no timer.
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty() || !running_.empty(); });
            if (stopping_)
                break;
            taken.swap(jobs_);
        }
        for (Job& job : taken)
            start(std::move(job));
        int active = 0;
        curl_multi_perform(multi, &active);
        // Spans asked for from inside a callback join now: curl takes no new transfer there.
        for (Transfer* transfer : std::exchange(added_, {}))
            curl_multi_add_handle(multi, transfer->easy);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const int result = message->data.result;
            curl_multi_remove_handle(multi, message->easy_handle);
            finish(transfer, result);
            std::erase_if(running_, [transfer](const std::unique_ptr<Transfer>& t) { return t.get() == transfer; });
        }
        sweep();
        if (!running_.empty())
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (const std::unique_ptr<Transfer>& transfer : running_)
        curl_multi_remove_handle(multi, transfer->easy);
    running_.clear(); // partial files go with their downloads
}

void HttpDownloads::start(Job job)
{
    auto download = std::make_shared<Download>();
    download->job = std::move(job);
    curl_multi_add_handle(static_cast<CURLM*>(multi_), add(std::move(download), 0, -1)->easy);
}

HttpDownloads::Transfer* HttpDownloads::add(std::shared_ptr<Download> download, qint64 first, qint64 length)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->owner = this;
    transfer->first = first;
    transfer->length = length;
    transfer->ranged = length >= 0;
    transfer->easy = curl_easy_init();
    const QByteArray url = download->job.url.toEncoded();
    curl_easy_setopt(transfer->easy, CURLOPT_URL, url.constData());
    if (transfer->ranged) {
        const QByteArray range = QByteArray::number(first) + '-' + QByteArray::number(first + length - 1);
        curl_easy_setopt(transfer->easy, CURLOPT_RANGE, range.constData());
    }
    curl_easy_setopt(transfer->easy, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(transfer->easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(transfer->easy, CURLOPT_HEADERFUNCTION, &Transfer::header);
    curl_easy_setopt(transfer->easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(transfer->easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(transfer->easy, CURLOPT_TIMEOUT, static_cast<long>(timeout_.count()));
    curl_easy_setopt(transfer->easy, CURLOPT_NOSIGNAL, 1L);
    // Large reads: fewer hand-overs to the file for a song of many megabytes.
    curl_easy_setopt(transfer->easy, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(transfer->easy, CURLOPT_PROTOCOLS_STR, "http");
    ++download->transfers;
    transfer->download = std::move(download);
    running_.push_back(std::move(transfer));
    return running_.back().get();
}

bool HttpDownloads::begin(Transfer& transfer)
{
    Download& download = *transfer.download;
    const long code = transfer.status();
    if (transfer.ranged) {
        // A span counts only as a 206 naming exactly it, of a body of the size the first answer announced.
        const std::optional<Transfer::ContentSpan>& span = transfer.contentSpan;
        transfer.taking = code == 206 && span && span->first == transfer.first &&
                          span->last == transfer.first + transfer.length - 1 && span->size == download.size;
        return transfer.taking;
    }
    download.status = code;
    // Only a 2xx body is written; another answer's body is read and dropped.
    transfer.taking = code >= 200 && code <= 299;
    if (!transfer.taking)
        return true;
    if (!download.job.stagingFolder)
        return false;
    download.upload = std::make_unique<FileServer::StagedUpload>(*download.job.stagingFolder);
    if (!download.upload->beginFile(download.job.name))
        return false;
    const qint64 size = transfer.announced();
    const bool large = size >= static_cast<qint64>(splitFrom_) && size >= connectionsPerHost_ &&
                       static_cast<quint64>(size) <= maximumFileSize_;
    if (code == 200 && transfer.acceptsRanges && large && connectionsPerHost_ > 1 && running_.size() == 1 && !othersWaiting())
        split(transfer, size);
    return true;
}

void HttpDownloads::split(Transfer& first, qint64 size)
{
    first.download->size = size;
    first.length = size / connectionsPerHost_;
    for (long part = 1; part < connectionsPerHost_; ++part) {
        const qint64 from = size * part / connectionsPerHost_;
        const qint64 to = size * (part + 1) / connectionsPerHost_;
        added_.push_back(add(first.download, from, to - from));
    }
}

size_t HttpDownloads::take(Transfer& transfer, const char* data, size_t bytes)
{
    Download& download = *transfer.download;
    if (download.failed)
        return 0;
    if (!transfer.begun) {
        transfer.begun = true;
        if (!begin(transfer)) {
            transfer.writeFailed = true;
            return 0;
        }
    }
    if (!transfer.taking)
        return bytes;
    const auto size = static_cast<qint64>(bytes);
    if (!download.inSpans()) {
        if (transfer.written + size > static_cast<qint64>(maximumFileSize_) ||
            !download.upload->write(QByteArrayView(data, size))) {
            transfer.writeFailed = true;
            return 0;
        }
        transfer.written += size;
        return bytes;
    }
    // Each span is written where it lies; the first answer is cut at its span's end.
    const qint64 wanted = std::min(size, transfer.length - transfer.written);
    if (wanted > 0 && !download.upload->writeAt(transfer.first + transfer.written, QByteArrayView(data, wanted))) {
        transfer.writeFailed = true;
        return 0;
    }
    transfer.written += wanted;
    return wanted == size ? bytes : 0;
}

void HttpDownloads::sweep()
{
    for (auto it = running_.begin(); it != running_.end();) {
        Transfer* transfer = it->get();
        if (!transfer->download->failed) {
            ++it;
            continue;
        }
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
        finish(transfer, CURLE_ABORTED_BY_CALLBACK);
        it = running_.erase(it);
    }
}

void HttpDownloads::finish(Transfer* transfer, int result)
{
    Download& download = *transfer->download;
    --download.transfers;
    if (download.inSpans() && (transfer->writeFailed || transfer->written != transfer->length))
        download.failed = true;
    if (download.transfers > 0)
        return; // the last of its transfers tells
    Outcome outcome;
    outcome.status = download.inSpans() ? download.status : transfer->status();
    const bool success = outcome.status >= 200 && outcome.status <= 299;
    const qint64 announced = transfer->announced();
    if (download.inSpans()) {
        if (!download.failed && download.upload->endFile()) {
            outcome.kind = Outcome::Kind::stored;
            outcome.path = download.upload->keep().front().path;
        }
    } else if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST) {
        outcome.kind = Outcome::Kind::unreachable;
    } else if (result == CURLE_OK && !success) {
        outcome.kind = Outcome::Kind::refused;
    } else if (result == CURLE_OK && (announced < 0 || announced == transfer->written)) {
        // An empty body opened no file: it is made now.
        if (!download.upload && download.job.stagingFolder) {
            download.upload = std::make_unique<FileServer::StagedUpload>(*download.job.stagingFolder);
            if (!download.upload->beginFile(download.job.name))
                download.upload.reset();
        }
        if (download.upload && download.upload->endFile()) {
            outcome.kind = Outcome::Kind::stored;
            outcome.path = download.upload->keep().front().path;
        }
    }
    if (outcome.kind != Outcome::Kind::stored)
        qCInfo(Log::sync).noquote() << "A download from a nearby device was not kept:" << download.job.name
                                    << "result" << result << "status" << outcome.status;
    download.upload.reset(); // what was not kept goes
    VeskKitCore::onMainQueue([done = std::move(download.job.done), outcome] {
        if (done)
            done(outcome);
    });
}

} // namespace Tolva::Multipeer
