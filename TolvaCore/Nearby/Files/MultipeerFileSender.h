#pragma once

#include "TolvaCore/Nearby/Files/FilePorts.h"
#include "TolvaCore/Nearby/Trust/MessageKind.h"

#include <QList>

namespace Tolva::Multipeer {

// The sending side of file transfers: files a device asked for, and pushes announced to a device and
// sent once it is ready. A file this library does not hold is told to the device as failed on its own,
// so the rest of the transfer goes on. The device is kept awake while files are in flight, and let sleep
// when the last one is done, whichever way it ended. Main thread (asserted); the song files are looked up
// on the background queue.
class MultipeerFileSender : public std::enable_shared_from_this<MultipeerFileSender> {
public:
    struct Parts {
        std::weak_ptr<FileCourier> courier;
        // The file of this library's song at a URL a device named, or none; called off the main thread.
        std::function<std::optional<QString>(const QUrl&)> songFile;
        std::function<KeepAwakeHold()> keepAwake;
    };

    explicit MultipeerFileSender(Parts parts);

    // Announces files with `kind` (offerFiles or incomingFiles): nothing when a push is pending, the list is
    // empty, or the device takes no pushes.
    void announcePush(const QList<QUrl>& files, const Peer& peer, MessageKind kind);
    void handlePushReady(const Peer& peer);
    void handlePushDenied(const Peer& peer);
    void forgetPendingPush();
    bool hasPendingPush() const { return pendingPushPeer_.has_value(); }

    // Files a device asked for (its download right checked), sent in order.
    void sendFiles(const QList<QUrl>& files, const Peer& peer);
    int filesToSend() const { return filesToSend_; }

private:
    void sent(const QString& name, const Peer& peer, bool delivered);

    Parts parts_;
    QList<QUrl> pendingPushURLs_;
    std::optional<Peer> pendingPushPeer_;
    int filesToSend_ = 0;
    KeepAwakeHold awake_;
};

} // namespace Tolva::Multipeer
