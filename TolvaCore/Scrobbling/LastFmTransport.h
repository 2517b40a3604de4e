#pragma once

#include "TolvaCore/Scrobbling/LastFmProtocol.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Tolva::Scrobbling {

// Carries requests to the service. `done` runs on the main thread, later, never inside `send`.
class LastFmTransport {
public:
    virtual ~LastFmTransport() = default;
    // A form body makes it a POST; without one it is a GET of the address as given.
    virtual void send(const QUrl& address, std::optional<QByteArray> formBody, std::function<void(Reply)> done) = 0;
};

// HTTPS through libcurl, one request at a time on a queue of its own; a request still running when the
// transport goes is cut short, and its answer dropped.
class CurlLastFmTransport final : public LastFmTransport {
public:
    explicit CurlLastFmTransport(std::optional<QString> trustedCertificates = std::nullopt);
    ~CurlLastFmTransport() override;

    void send(const QUrl& address, std::optional<QByteArray> formBody, std::function<void(Reply)> done) override;

private:
    std::optional<QString> trustedCertificates_;
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
    VeskKitCore::SerialQueue requests_{QStringLiteral("tolva.scrobbles.requests")};
};

} // namespace Tolva::Scrobbling
