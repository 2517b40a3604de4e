/*
 * Serves this device's library to nearby devices and pairs what they send back with the
 * completions that asked for it. An answer starts on the main thread, is built on the background
 * queue and goes out through the messenger if that still exists. In the other direction an expect
 * method files a completion under the device's fingerprint, or under the URL for an image, and the
 * matching receive or end method takes it out before calling it. The tables have no lock and rely
 * on the main thread, so background tasks capture what they need instead of the worker.
 */
#include "TolvaCore/Nearby/Transport/MultipeerWorker.h"

#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Nearby/Transport/SyncFrames.h"
#include "TolvaCore/Nearby/Trust/BouncerPorts.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuthorizationManager.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QBuffer>
#include <QJsonDocument>

#include <exception>

namespace Tolva::Multipeer {
namespace {

QByteArray jpegOf(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null image and a failed encode both give an empty array, dropping bytes already written;
    // the artwork answer reads empty as "no artwork".
    if (image.isNull() || !image.save(&buffer, "JPG", quality))
        return {};
    return bytes;
}

} // namespace

MultipeerWorker::MultipeerWorker(std::shared_ptr<MultipeerAuthorizationManager> auth,
                                 std::weak_ptr<PeerMessenger> messenger, std::shared_ptr<LocalLibrarySource> source,
                                 std::weak_ptr<ImageManager> images)
    : auth_(std::move(auth)), messenger_(std::move(messenger)), source_(std::move(source)), images_(std::move(images))
{
}

void MultipeerWorker::sendLibrary(const Peer& peer, std::optional<MessageKind> then, bool withUserState)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The task holds the source but only a weak messenger, so it may outlive the worker and does
    // nothing once the messenger is gone.
    VeskKitCore::inBackground([source = source_, messenger = messenger_, peer, then, withUserState] {
        const std::shared_ptr<PeerMessenger> to = messenger.lock();
        if (!to)
            return;
        try {
            // The payload is built before anything is sent, so a source that throws skips both the
            // library and `then`.
            to->sendData(packFrame(libraryMagic, source->libraryPayload(withUserState)), peer);
            if (then)
                to->send(*then, peer);
        } catch (const std::exception& error) {
            qCWarning(Log::sync).noquote() << "The library could not be sent to a nearby device:" << error.what();
            to->send(MessageKind::responseFailed, peer);
        }
    });
}

void MultipeerWorker::sendManifest(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    bool includeHidden = false;
    // The right to sync is asked first because it alone opens hidden songs. The decision is made
    // here, and only the resulting flag travels to the background task.
    if (auth_->authorizeSync(peer).kind == AuthorizationDecision::Kind::granted)
        includeHidden = true;
    else if (!auth_->admit(peer) || auth_->idList().status(peer.fingerprint) != Status::trusted)
        return;
    VeskKitCore::inBackground([source = source_, messenger = messenger_, peer, includeHidden] {
        const std::shared_ptr<PeerMessenger> to = messenger.lock();
        if (!to)
            return;
        try {
            const QByteArray json = QJsonDocument(source->manifest(includeHidden).toJson()).toJson(QJsonDocument::Compact);
            to->sendData(packFrame(manifestMagic, json), peer);
        } catch (const std::exception& error) {
            qCWarning(Log::sync).noquote() << "The manifest could not be built for a nearby device:" << error.what();
        }
    });
}

void MultipeerWorker::answerArtworkRequest(const Peer& peer, const QUrl& url)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The announcement and its bytes leave together from the main thread, so two answers never
    // interleave and the device reads each image under its own URL.
    auto send = [messenger = messenger_, peer, text = url.toString(QUrl::FullyEncoded)](QByteArray jpeg) {
        const std::shared_ptr<PeerMessenger> to = messenger.lock();
        if (!to)
            return;
        if (jpeg.isEmpty())
            return to->sendWith(MessageKind::responseEmpty, text, peer);
        to->sendWith(MessageKind::incomingImageData, text, peer);
        to->sendData(std::move(jpeg), peer);
    };
    VeskKitCore::inBackground([source = source_, url, send = std::move(send)]() mutable {
        // The source may call back on any thread, so the encoding is queued again instead of
        // running on that thread. `encode` keeps its own copy of `send`, which leaves the catch
        // below one to answer with after `encode` is moved away.
        auto encode = [send](std::optional<QImage> image) {
            VeskKitCore::inBackground([send, image = std::move(image)] {
                QByteArray jpeg = image ? jpegOf(*image, jpegQuality) : QByteArray();
                VeskKitCore::onMainQueue([send, jpeg = std::move(jpeg)]() mutable { send(std::move(jpeg)); });
            });
        };
        try {
            source->artwork(url, std::move(encode));
        } catch (const std::exception& error) {
            qCWarning(Log::sync).noquote() << "Artwork for a nearby device could not be read:" << error.what();
            VeskKitCore::onMainQueue([send] { send({}); });
        }
    });
}

void MultipeerWorker::expectManifest(const Peer& peer, ManifestCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    pendingManifests_.insert(peer.fingerprint, std::move(completion));
}

void MultipeerWorker::expectLibrary(const Peer& peer, LibraryCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The follow ends when the new library is asked for, not when it arrives, so an update from
    // the earlier device cannot show up in between. Requests still pending with other devices stay
    // filed.
    followedLibrary_.reset();
    pendingLibraries_.insert(peer.fingerprint, std::move(completion));
}

void MultipeerWorker::expectLibraryOnce(const Peer& peer, LibraryCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The key exists only while somebody waits: the first asker creates it and `take` removes the
    // whole list, which is what `awaitsLibraryOnce` tests.
    onceLibraries_[peer.fingerprint].push_back(std::move(completion));
}

void MultipeerWorker::expectImage(const Peer& peer, const QUrl& url, ImageCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The URL is the key; the fingerprint is stored beside it so that `browseEnded` can find the
    // requests of one device.
    pendingImages_.insert(url, {peer.fingerprint, std::move(completion)});
}

void MultipeerWorker::receiveManifest(const Peer& peer, const QByteArray& frame)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // `take` gives an empty function when nothing was filed, so the test below covers an unasked
    // frame.
    const ManifestCompletion completion = pendingManifests_.take(peer.fingerprint);
    if (!completion)
        return;
    std::optional<LibraryManifest> manifest;
    // Bytes that do not parse to a JSON object leave `manifest` empty, and the asker still gets
    // its answer.
    const QJsonDocument document = QJsonDocument::fromJson(unpackFrame(frame));
    try {
        if (document.isObject())
            manifest = LibraryManifest::fromJson(document.object());
    } catch (const std::exception&) {
        // Answered as no manifest.
    }
    completion(std::move(manifest));
}

void MultipeerWorker::receiveLibrary(const Peer& peer, const QByteArray& frame)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const bool readable = frame.startsWith(libraryMagic);
    const std::optional<QByteArray> payload = readable ? std::optional(unpackFrame(frame)) : std::nullopt;
    // Taken before any completion runs: one may ask again.
    const std::vector<LibraryCompletion> once = onceLibraries_.take(peer.fingerprint);
    LibraryCompletion completion = pendingLibraries_.take(peer.fingerprint);
    const bool asked = static_cast<bool>(completion);
    // Without a pending request this may be an update from the followed device. The completion is
    // copied, so the follow stays in place and the call survives a reset of `followedLibrary_`.
    if (!asked && followedLibrary_ && followedLibrary_->fingerprint == peer.fingerprint)
        completion = followedLibrary_->completion;
    // Set before any completion runs, so one that stops following or asks for another library has
    // the last word. An unreadable answer to a request completes it but starts no follow.
    if (asked && readable)
        followedLibrary_ = FollowedLibrary{peer.fingerprint, completion};
    for (const LibraryCompletion& single : once)
        single(payload, Refusal::none);
    // The old keyed-archive forms are not spoken; an update in one leaves what is shown.
    if (completion && (readable || asked))
        completion(payload, Refusal::none);
}

void MultipeerWorker::endLibraryRequest(const Peer& peer, Refusal refusal)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // `followedLibrary_` is left alone: a refused single request does not end the updates of a
    // library already shown.
    const std::vector<LibraryCompletion> once = onceLibraries_.take(peer.fingerprint);
    const LibraryCompletion completion = pendingLibraries_.take(peer.fingerprint);
    for (const LibraryCompletion& single : once)
        single(std::nullopt, refusal);
    if (completion)
        completion(std::nullopt, refusal);
}

void MultipeerWorker::receiveImage(const QUrl& url, const QByteArray& bytes)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // An unknown URL yields a request with an empty completion, and the bytes are dropped before
    // any decoding.
    const ImageRequest request = pendingImages_.take(url);
    if (!request.completion)
        return;
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return request.completion(std::nullopt);
    // Kept where the screens' artwork requests for that device's songs find it.
    if (const std::shared_ptr<ImageManager> images = images_.lock())
        images->storeNearbyArtwork(url, image);
    request.completion(image);
}

void MultipeerWorker::peerDisconnected(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The list is already out of the table while it is walked, so a completion may ask again
    // without disturbing the loop.
    for (const LibraryCompletion& single : onceLibraries_.take(peer.fingerprint))
        single(std::nullopt, Refusal::none);
    browseEnded(peer);
}

void MultipeerWorker::browseEnded(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (const LibraryCompletion completion = pendingLibraries_.take(peer.fingerprint))
        completion(std::nullopt, Refusal::none);
    // A library shown from a device that went is no longer its library.
    if (followedLibrary_ && followedLibrary_->fingerprint == peer.fingerprint) {
        // The slot is emptied before the call; a follow set up by the completion would otherwise
        // be wiped afterwards.
        const LibraryCompletion followed = std::exchange(followedLibrary_, std::nullopt)->completion;
        followed(std::nullopt, Refusal::none);
    }
    if (const ManifestCompletion completion = pendingManifests_.take(peer.fingerprint))
        completion(std::nullopt);
    // Completions are collected first and called after the loop, because one that calls
    // `expectImage` would insert into the table being iterated.
    std::vector<ImageCompletion> failed;
    for (auto it = pendingImages_.begin(); it != pendingImages_.end();) {
        if (it->fingerprint == peer.fingerprint) {
            failed.push_back(std::move(it->completion));
            it = pendingImages_.erase(it);
        } else {
            ++it;
        }
    }
    for (const ImageCompletion& completion : failed)
        completion(std::nullopt);
}

} // namespace Tolva::Multipeer
