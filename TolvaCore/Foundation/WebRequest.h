#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <optional>

namespace Tolva {

// One bounded request to a web service: only the address's own scheme, no redirects, a connect and a
// whole-request time-out and a cap on the reply. Blocking: run it off the main thread.
struct WebRequest {
    QUrl url;
    std::optional<QByteArray> formBody; // POSTed as "application/x-www-form-urlencoded" when set
    long connectTimeoutMs = 10000;
    long requestTimeoutMs = 20000;
    qint64 maximumReplyBytes = 2 * 1024 * 1024;
    std::optional<QString> trustedCertificates; // a PEM file trusted instead of the system's, for tests
    const std::atomic<bool>* cancelled = nullptr; // ends the transfer soon after it turns true
};

struct WebReply {
    long httpStatus = 0;
    QByteArray body;
    std::optional<QString> error; // no complete HTTP answer: why (never holds the request's address)
};

WebReply performWebRequest(const WebRequest& request);

} // namespace Tolva
