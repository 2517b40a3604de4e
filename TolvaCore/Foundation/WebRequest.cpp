/*
 * Performs one blocking HTTP request with libcurl and returns either a status with a body or an
 * error text. The address is checked first, then a fresh handle is set up, the transfer runs, and
 * two callbacks steer it: one gathers the reply up to the limit, the other watches the cancel
 * flag. Handle and header list are owned by smart pointers, so each early return frees them.
 */
#include "TolvaCore/Foundation/WebRequest.h"

#include <curl/curl.h>

#include <memory>

namespace Tolva {
namespace {

struct Collected {
    QByteArray body;
    qint64 limit = 0;
    bool tooLarge = false;
};

// libcurl hands over the reply in pieces and takes a return value other than the piece's size as a
// failure. With a limit of 2097152 and 2097000 bytes gathered, a piece of 200 would make 2097200,
// so it is refused whole; a reply of exactly the limit passes.
size_t collect(char* data, size_t size, size_t count, void* context)
{
    auto* reply = static_cast<Collected*>(context);
    const size_t bytes = size * count;
    if (reply->body.size() + static_cast<qint64>(bytes) > reply->limit) {
        reply->tooLarge = true;
        return 0; // aborts the transfer
    }
    reply->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancelled = static_cast<const std::atomic<bool>*>(context);
    // A non-zero answer makes libcurl abort, and the caller then gets libcurl's own error text for
    // it.
    return cancelled && cancelled->load() ? 1 : 0;
}

void initialiseCurl()
{
    // The static makes the global set-up run once per process, also when several threads make
    // their first request together.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

WebReply performWebRequest(const WebRequest& request)
{
    WebReply reply;
    if (!request.url.isValid() || request.url.scheme().isEmpty()) {
        reply.error = QStringLiteral("invalid address");
        return reply;
    }
    initialiseCurl();
    const std::unique_ptr<CURL, CurlCleanup> handle(curl_easy_init());
    if (!handle) {
        reply.error = QStringLiteral("no transfer handle");
        return reply;
    }
    Collected collected;
    collected.limit = request.maximumReplyBytes;
    const QByteArray address = request.url.toEncoded();
    const QByteArray scheme = request.url.scheme().toLatin1();
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme.constData());
    // A redirect is returned as it is, with its 3xx status.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which matters because requests run on worker
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.requestTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tolva/7.1");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
    const QByteArray certificates = request.trustedCertificates.value_or(QString()).toLocal8Bit();
    if (request.trustedCertificates)
        curl_easy_setopt(curl, CURLOPT_CAINFO, certificates.constData());
    if (request.cancelled) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request.cancelled);
        // libcurl calls the progress function only when this is switched off; without it the
        // cancel flag would go unread.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    std::unique_ptr<curl_slist, HeaderListCleanup> headers;
    if (request.formBody) {
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        // The explicit size lets the body contain zero bytes. libcurl does not copy the body or
        // the header list, so both must live until the transfer has ended.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.formBody->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.formBody->constData());
    }
    const CURLcode result = curl_easy_perform(curl);
    // Tested before the result code, since the refused piece also makes the transfer fail and
    // would be reported as a general write error.
    if (collected.tooLarge) {
        reply.error = QStringLiteral("reply too large");
        return reply;
    }
    if (result != CURLE_OK) {
        reply.error = QString::fromUtf8(curl_easy_strerror(result));
        return reply;
    }
    // A 404 or 500 is a complete answer too: it arrives here with its status and body and no
    // error.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
    reply.body = std::move(collected.body);
    return reply;
}

} // namespace Tolva
