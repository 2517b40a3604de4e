/*
 * Sends library files to other devices, either at once on request or after a push has been
 * announced and accepted. Only one push can wait at a time; a ready answer moves its files into
 * sendFiles, a denial drops them. Each file then passes from a background lookup to the courier,
 * and ends in sent(), which keeps the count that holds the device awake.
 */
#include "TolvaCore/Nearby/Files/MultipeerFileSender.h"

#include "TolvaCore/Nearby/Messages/TextMessage.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QStringList>

namespace Tolva::Multipeer {

QString transferName(const QUrl& url)
{
    // A URL ending in Rock/My%20Song.mp3 gives "My Song.mp3".
    return url.adjusted(QUrl::StripTrailingSlash).fileName(QUrl::FullyDecoded);
}

MultipeerFileSender::MultipeerFileSender(Parts parts) : parts_(std::move(parts)) {}

void MultipeerFileSender::announcePush(const QList<QUrl>& files, const Peer& peer, MessageKind kind)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (pendingPushPeer_ || files.isEmpty() || !peer.supportsPush)
        return;
    const std::shared_ptr<FileCourier> courier = parts_.courier.lock();
    if (!courier)
        return;
    // Stored before the announcement goes out, so the answer finds the push it belongs to.
    pendingPushURLs_ = files;
    pendingPushPeer_ = peer;
    QStringList names;
    for (const QUrl& url : files)
        names.push_back(transferName(url));
    courier->sendWith(kind, encodeList(names), peer);
}

void MultipeerFileSender::handlePushReady(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!pendingPushPeer_ || pendingPushPeer_->fingerprint != peer.fingerprint || pendingPushURLs_.isEmpty())
        return;
    // Taken out before sending, so a second ready answer finds nothing to send.
    const QList<QUrl> files = std::exchange(pendingPushURLs_, {});
    pendingPushPeer_.reset();
    sendFiles(files, peer);
}

void MultipeerFileSender::handlePushDenied(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (pendingPushPeer_ && pendingPushPeer_->fingerprint == peer.fingerprint)
        forgetPendingPush();
}

void MultipeerFileSender::forgetPendingPush()
{
    pendingPushURLs_.clear();
    pendingPushPeer_.reset();
}

void MultipeerFileSender::sendFiles(const QList<QUrl>& files, const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (files.isEmpty())
        return;
    // Runs that overlap add up, so the device sleeps only after the last file of all of them.
    filesToSend_ += static_cast<int>(files.size());
    if (!awake_ && parts_.keepAwake)
        awake_ = parts_.keepAwake();
    // The sender must be owned by a shared_ptr, else the weak pointer is empty and nothing is
    // sent.
    VeskKitCore::inBackground([weak = weak_from_this(), files, peer, lookup = parts_.songFile] {
        std::vector<std::optional<QString>> paths;
        for (const QUrl& url : files)
            paths.push_back(lookup ? lookup(url) : std::nullopt);
        VeskKitCore::onMainQueue([weak, files, peer, paths = std::move(paths)] {
            const std::shared_ptr<MultipeerFileSender> self = weak.lock();
            if (!self)
                return;
            const std::shared_ptr<FileCourier> courier = self->parts_.courier.lock();
            for (qsizetype i = 0; i < files.size(); ++i) {
                const QString name = transferName(files[i]);
                // Without a courier or a local file the entry still ends in sent(), or the count
                // would not reach zero.
                if (!courier || !paths[static_cast<size_t>(i)]) {
                    self->sent(name, peer, false);
                    continue;
                }
                courier->sendResource(*paths[static_cast<size_t>(i)], name, peer, [weak, name, peer](bool delivered) {
                    if (const auto sender = weak.lock())
                        sender->sent(name, peer, delivered);
                });
            }
        });
    });
}

// Must run once per file counted in sendFiles: three files take the count from 3 to 0, and the
// last lets the hold go.
void MultipeerFileSender::sent(const QString& name, const Peer& peer, bool delivered)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!delivered) {
        if (const std::shared_ptr<FileCourier> courier = parts_.courier.lock())
            courier->sendWith(MessageKind::fileTransferFailed, name, peer);
    }
    if (--filesToSend_ <= 0) {
        filesToSend_ = 0;
        awake_.reset();
    }
}

} // namespace Tolva::Multipeer
