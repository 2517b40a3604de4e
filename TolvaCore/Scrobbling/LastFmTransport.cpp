/*
 * Runs web requests one by one on a background queue and hands the replies to the main thread,
 * with a shared closing flag that lets destruction end the work early.
 */
#include "TolvaCore/Scrobbling/LastFmTransport.h"

#include "TolvaCore/Foundation/WebRequest.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

namespace Tolva::Scrobbling {

CurlLastFmTransport::CurlLastFmTransport(std::optional<QString> trustedCertificates)
    : trustedCertificates_(std::move(trustedCertificates))
{
}

CurlLastFmTransport::~CurlLastFmTransport()
{
    // Set before draining: waiting requests then return at once and the running one is cancelled,
    // where the drain could otherwise last through their time-outs.
    closing_->store(true);
    requests_.drain();
}

void CurlLastFmTransport::send(const QUrl& address, std::optional<QByteArray> formBody, std::function<void(Reply)> done)
{
    WebRequest request;
    request.url = address;
    request.formBody = std::move(formBody);
    request.connectTimeoutMs = 15000;
    request.requestTimeoutMs = 60000;
    request.maximumReplyBytes = 1024 * 1024;
    request.trustedCertificates = trustedCertificates_;
    requests_.async([request = std::move(request), closing = closing_, done = std::move(done)]() mutable {
        if (closing->load())
            return;
        // A plain pointer, valid throughout the call because the lambda holds its own share of the
        // flag.
        request.cancelled = closing.get();
        const WebReply web = performWebRequest(request);
        if (closing->load())
            return;
        Reply reply{web.httpStatus, web.body, web.error};
        VeskKitCore::onMainQueue([reply = std::move(reply), done = std::move(done)] { done(reply); });
    });
}

} // namespace Tolva::Scrobbling
