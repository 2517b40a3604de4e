#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace Tolva {

class WatchSessionLink;

// Why an outgoing transfer did not arrive.
enum class WatchLinkError { disconnected, fileUnreadable, refused };

// Hears a link's events, always on the thread that owns the link (the main thread), in the order the
// link queued them.
class WatchSessionLinkDelegate {
public:
    virtual ~WatchSessionLinkDelegate() = default;
    // The counterpart answered: the link is active and both ends may send.
    virtual void linkDidActivate(WatchSessionLink& link) = 0;
    // A data payload arrived (a live message or one sent while the counterpart was away).
    virtual void linkDidReceive(WatchSessionLink& link, const QByteArray& data) = 0;
    // A file arrived; it lies at `path` in the link's folder until the delegate moves or removes it.
    virtual void linkDidReceiveFile(WatchSessionLink& link, const QString& path,
                                    const std::optional<QVariantMap>& metadata) = 0;
    // An outgoing file transfer ended; the name of its envelope when it had one, the error when it failed.
    virtual void linkDidFinishTransfer(WatchSessionLink& link, const std::optional<QString>& filename,
                                       const std::optional<WatchLinkError>& error) = 0;
    // A data payload handed to send() was lost: the sender must not count it as delivered.
    virtual void linkDidFailToSendData(WatchSessionLink& link) = 0;
};

// The transport between the program and the watch. Main thread only; the delegate is not owned and must
// clear itself (setDelegate(nullptr)) before it goes.
class WatchSessionLink {
public:
    virtual ~WatchSessionLink() = default;

    void setDelegate(WatchSessionLinkDelegate* delegate) { delegate_ = delegate; }
    WatchSessionLinkDelegate* delegate() const { return delegate_; }

    // Whether the counterpart is connected now.
    virtual bool isReachable() const = 0;
    // The envelope filenames of outgoing file transfers not yet ended, in sending order.
    virtual QStringList outstandingTransferFilenames() const = 0;
    virtual void activate() = 0;
    // Sends now when reachable, else keeps the payload and sends it, in order, on the next connection.
    virtual void send(const QByteArray& data) = 0;
    // Sends the file with its metadata, now or on the next connection; its end reaches the delegate.
    virtual void transferFile(const QString& path, const QVariantMap& metadata) = 0;

private:
    WatchSessionLinkDelegate* delegate_ = nullptr;
};

} // namespace Tolva
