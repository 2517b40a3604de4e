#pragma once

#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/Trust/BouncerPorts.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaCore/Sync/SyncPorts.h"

#include "TolvaKernel/Sync/LibraryManifest.h"
#include "TolvaKernel/Sync/SyncPlanner.h"
#include "TolvaKernel/Sync/SyncRecordTypes.h"


#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva::Sync {

class Subscriptions;

// The nearby link as subscriptions use it. Main thread; completions come there too.
class SubscribeLink {
public:
    using ManifestDone = std::function<void(std::optional<LibraryManifest>)>;

    virtual ~SubscribeLink() = default;
    virtual std::vector<Multipeer::Peer> discoveredPeers() = 0;
    virtual Multipeer::Status status(const Multipeer::Peer& peer) = 0;
    // Shows the code to compare and trusts the device once the user agrees.
    virtual void trust(const Multipeer::Peer& peer) = 0;
    // One answer per request: granted, declined, or false when the device leaves first.
    virtual void requestSubscribe(const Multipeer::Peer& peer, std::function<void(bool granted)> done) = 0;
    // None when the device has no manifest to give, does not answer it, or leaves first.
    virtual void requestManifest(const Multipeer::Peer& peer, ManifestDone done) = 0;
    virtual int filesExpected() = 0;
    // Streamed into the library, each recorded as delivered by `sourceKey`; the nearby events tell
    // receivingFilesStopped when the transfer ends, however it ends.
    virtual void requestFiles(const QList<QUrl>& files, const Multipeer::Peer& peer, const QString& sourceKey) = 0;
    virtual void endStreaming() = 0;
    // Stops the transfer, keeping the files that came whole.
    virtual void cancelReceive() = 0;
};

// Subscriptions to nearby devices in motion: the request for one (beginning with the code confirmation
// for a device not trusted yet), and the runs, at most one per source. A run asks the source for its
// manifest, plans off the main thread (matching songs by fuzzy identity only, leaving out the songs the
// user removed), shows a preview when the change is new or large, then marks orphans, deletes through
// the library's own delete and streams in the new songs as delivered by the source; at its end only the
// last run's time and summary are written to the stored subscription (one removed meanwhile stays
// removed). A run stops without changing anything once the source is no longer paired or trusted here.
// Automatic runs are at most hourly per subscription and keep away for an hour from a source whose
// preview the user cancelled or that sent no manifest (or none within 45 s). No timer: the due check runs when the
// device list or a status changes. Main thread (asserted); planning and records on the background queue.
class SubscribeSessions : public std::enable_shared_from_this<SubscribeSessions> {
public:
    static constexpr double dueAfterSeconds = 3600;
    static constexpr double manifestTimeoutSeconds = 45;
    static constexpr qsizetype previewDeletions = 6;
    static constexpr qsizetype largeAdds = 121;

    struct Parts {
        std::shared_ptr<SubscribeLink> link;
        std::shared_ptr<Subscriptions> subscriptions;
        std::shared_ptr<SyncLocalLibrary> local;
        std::weak_ptr<Multipeer::BouncerPrompts> prompts;
        // Where the link's transfers end; none: its own.
        std::shared_ptr<Multipeer::NearbyEvents> events;
    };

    static std::shared_ptr<SubscribeSessions> make(Parts parts);
    ~SubscribeSessions();

    // The user asks to subscribe to the device.
    void subscribe(const Multipeer::Peer& peer);
    // On the user's request, whatever the state and the time of the last run; false when the source is
    // not among the devices found.
    bool syncNow(const SyncRelationshipRecord& relationship);
    // Starts the subscriptions that are due among the devices found.
    void runDue();
    void run(const SyncRelationshipRecord& relationship, const Multipeer::Peer& peer);
    bool isRunning(const QString& sourceKey) const;
    // The subscription to the device as last read (at each due check: whenever the device list or a
    // status changes, and a subscription's save, removal or run end announces one).
    std::optional<SyncRelationshipRecord> subscriptionFor(const QString& peerUUID) const;

    // Prompt titles, by which they are dismissed.
    static const QString& waitingTitle();

private:
    struct Session;
    struct Planned;
    static Planned plan(SyncLocalLibrary& local, const Subscriptions& subscriptions,
                        const SyncRelationshipRecord& relationship, const LibraryManifest& remote);
    explicit SubscribeSessions(Parts parts);
    void observe();
    void askToSubscribe(const Multipeer::Peer& peer);
    void requestSubscription(const Multipeer::Peer& peer);
    void granted(const Multipeer::Peer& peer);
    void runAll(const std::vector<SyncRelationshipRecord>& due);
    void manifest(const std::shared_ptr<Session>& session, std::optional<LibraryManifest> manifest);
    void preview(const std::shared_ptr<Session>& session, const Planned& planned);
    void apply(const std::shared_ptr<Session>& session, const Planned& planned);
    void complete(const std::shared_ptr<Session>& session);
    void end(const std::shared_ptr<Session>& session);
    // Whether the run is still the source's and may pull from it; ends it when not.
    bool goesOn(const std::shared_ptr<Session>& session);
    void holdBack(const QString& sourceKey);
    bool mayPull(const Multipeer::Peer& peer);
    void present(Multipeer::AlertDefinition alert);

    Parts parts_;
    // By source key; each until its run ends.
    QHash<QString, std::shared_ptr<Session>> running_;
    // By source key: when the user cancelled a preview, or the source sent no manifest. For the process.
    QHash<QString, QDateTime> heldBack_;
    // By fingerprint: devices whose trust the user is confirming, to be asked once trusted.
    QHash<QString, Multipeer::Peer> awaitingTrust_;
    std::vector<SyncRelationshipRecord> known_;
    QObject followed_; // the context of the device list's and standings' connections
};

} // namespace Tolva::Sync
