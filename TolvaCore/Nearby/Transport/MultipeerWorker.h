#pragma once

#include "TolvaCore/Nearby/Trust/MessageKind.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "TolvaKernel/Sync/LibraryManifest.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {
class ImageManager;
} // namespace Tolva

namespace Tolva::Multipeer {

class MultipeerAuthorizationManager;
class PeerMessenger;

// The library on this device as nearby devices read it. Called off the main thread (it reads the
// database); each may throw, and then nothing is sent.
class LocalLibrarySource {
public:
    virtual ~LocalLibrarySource() = default;
    // The library wire payload; user state (likes, plays) only when asked, for a device this one syncs with.
    virtual QByteArray libraryPayload(bool withUserState) = 0;
    virtual LibraryManifest manifest(bool includeHidden) = 0;
    // The artwork of this library's song at the URL, handed to `done` once, on any thread: none when the
    // URL names no song of the library or the song has no artwork.
    using ArtworkDone = std::function<void(std::optional<QImage>)>;
    virtual void artwork(const QUrl& url, ArtworkDone done) = 0;
};

// Answers what devices ask of this library (the library, its manifest, artwork) and keeps what this
// device asked of others until the answer or the device's departure. The requests and their completions
// belong to the main thread (asserted); answers are built on the background queue, so the main thread
// never waits on the database, and sent from there.
class MultipeerWorker {
public:
    using ManifestCompletion = std::function<void(std::optional<LibraryManifest>)>;
    using ImageCompletion = std::function<void(std::optional<QImage>)>;
    // Why a library did not come: not refused (gone, failed), declined by the device's user, or refused
    // because this device's certificate no longer matches the one it pinned for this device.
    enum class Refusal { none, declined, certificateChanged };
    // The library payload (the wire JSON), or none with whether and why the device refused.
    using LibraryCompletion = std::function<void(std::optional<QByteArray> payload, Refusal refusal)>;

    // `images` keeps the artwork devices send, where the screens' requests for their songs find it.
    MultipeerWorker(std::shared_ptr<MultipeerAuthorizationManager> auth, std::weak_ptr<PeerMessenger> messenger,
                    std::shared_ptr<LocalLibrarySource> source, std::weak_ptr<ImageManager> images);

    // The library, to a device allowed to browse, followed by `then` when given; a library that cannot be
    // built is answered with responseFailed alone. With user state only for a device this one syncs with.
    void sendLibrary(const Peer& peer, std::optional<MessageKind> then = std::nullopt, bool withUserState = false);
    // The manifest, with hidden songs to a device allowed to sync, without them to a trusted one; others,
    // and a manifest that cannot be built, get no answer.
    void sendManifest(const Peer& peer);
    // The artwork, to the device that asked (the dispatcher has checked its browse right): announced with
    // incomingImageData and sent as JPEG, or responseEmpty when there is none.
    void answerArtworkRequest(const Peer& peer, const QUrl& url);

    // A later request to the same device (or for the same artwork) replaces the earlier completion.
    void expectManifest(const Peer& peer, ManifestCompletion completion);
    // Once the library came, the completion follows it: each library the device sends again (as its own
    // changes) comes through it too, and its departure completes it with nothing, until another library
    // is asked for or `stopFollowingLibrary`.
    void expectLibrary(const Peer& peer, LibraryCompletion completion);
    void stopFollowingLibrary() { followedLibrary_.reset(); }
    // The device's next library answers this completion once, beside whatever browse waits on or follows
    // that device: neither replaces the other.
    void expectLibraryOnce(const Peer& peer, LibraryCompletion completion);
    bool awaitsLibraryOnce(const Peer& peer) const { return onceLibraries_.contains(peer.fingerprint); }
    void expectImage(const Peer& peer, const QUrl& url, ImageCompletion completion);

    // A manifest frame; dropped when none was asked of that device.
    void receiveManifest(const Peer& peer, const QByteArray& frame);
    // A library frame ("TOLV"); anything else completes the request with nothing (and is ignored as an
    // update of a library already shown).
    void receiveLibrary(const Peer& peer, const QByteArray& frame);
    // The device refused the library (denied) or could not send it: the requests end with nothing.
    void endLibraryRequest(const Peer& peer, Refusal refusal);
    // Image bytes for a URL; empty or undecodable bytes complete with no image.
    void receiveImage(const QUrl& url, const QByteArray& bytes);
    // The device is gone: what waits on it completes with nothing.
    void peerDisconnected(const Peer& peer);
    // This device left the device's library: what the browse waits on completes with nothing; the
    // single askers keep waiting.
    void browseEnded(const Peer& peer);

    static constexpr int jpegQuality = 70;

private:
    struct ImageRequest {
        QString fingerprint;
        ImageCompletion completion;
    };

    std::shared_ptr<MultipeerAuthorizationManager> auth_;
    std::weak_ptr<PeerMessenger> messenger_;
    std::shared_ptr<LocalLibrarySource> source_;
    std::weak_ptr<ImageManager> images_;
    QHash<QString, ManifestCompletion> pendingManifests_; // by fingerprint
    QHash<QString, LibraryCompletion> pendingLibraries_;  // by fingerprint
    QHash<QString, std::vector<LibraryCompletion>> onceLibraries_; // by fingerprint, in the order asked
    QHash<QUrl, ImageRequest> pendingImages_;
    struct FollowedLibrary {
        QString fingerprint;
        LibraryCompletion completion;
    };
    std::optional<FollowedLibrary> followedLibrary_;
};

} // namespace Tolva::Multipeer
