#pragma once

#include "TolvaCore/Sync/SyncPorts.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Tolva::Sync {

class SyncProfileStorage;

// Runs one synchronisation of this library with one nearby device at a time: a one-way pull (adding
// only, or mirroring), a profile run (mirror, add-only or two-way), or a restore. A run checks that the
// device is paired (for a restore: paired or trusted), asks it for its manifest and library when they were not handed over (each request
// fails the run after 45 s), works out the plan off the main thread, checks the pairing again, then
// starts the transfers, merges play data and flags into the songs both sides hold (matched by fuzzy
// identity only), mirrors playlists, deletes only what the safeguard allows through the library's
// delete, and stamps the profile. Every step is reported as status lines and phases through the link.
// A preview goes the same way up to the plan and hands it over instead of acting on it, reporting nothing
// to the sync screens. Main thread (asserted); the plan is made on the background queue.
class LibrarySynchronizer : public std::enable_shared_from_this<LibrarySynchronizer> {
public:
    static constexpr double requestTimeoutSeconds = 45.0;

    enum class Start {
        started,
        // Another run is under way: nothing happens.
        busy,
        // The device is not paired (or blocked): status and, for a profile run, the failed phase.
        notPaired,
    };

    static std::shared_ptr<LibrarySynchronizer> make(std::shared_ptr<SyncPeerLink> link, std::shared_ptr<SyncLocalLibrary> local,
                                                     std::shared_ptr<SyncProfileStorage> profiles);
    ~LibrarySynchronizer();

    // Asks the device for its manifest (when it offers them) and its library, then runs.
    Start pullAndRun(const Multipeer::Peer& peer, const SyncRequest& request);
    // What a pull would do now, done nothing of: the plan, or none with why not. Takes the one run's place
    // while it asks; `done` is not called when it could not start.
    using Previewed = std::function<void(std::optional<SyncPlan> plan, const QString& failure)>;
    Start preview(const Multipeer::Peer& peer, const SyncRequest& request, Previewed done);
    // Runs against a library already received, and the device's manifest when it sent one.
    Start run(const Multipeer::Peer& peer, const SyncRequest& request, std::shared_ptr<const PortableLibrary> remote,
              std::optional<LibraryManifest> manifest = std::nullopt);

    bool isRunning() const;
    // The device a run is for, while one is.
    std::optional<Multipeer::Peer> runningPeer() const;
    // The device went: a run still waiting on it fails.
    void peerDisconnected(const Multipeer::Peer& peer);
    // The device confirmed the files pushed to it: the identifiers join its profile's baseline.
    void pushConfirmed(const Multipeer::Peer& peer);
    // Identifiers pushed to a device (by its sharing identifier) and not yet confirmed.
    QSet<QString> pendingPush(const QString& peerUUID) const { return pendingPush_.value(peerUUID); }

private:
    LibrarySynchronizer(std::shared_ptr<SyncPeerLink> link, std::shared_ptr<SyncLocalLibrary> local,
                        std::shared_ptr<SyncProfileStorage> profiles);
    Start begin(const Multipeer::Peer& peer, const SyncRequest& request, Previewed preview = {});
    // The right the kind of run needs, asked at its start and again before anything moves.
    bool mayRun(const Multipeer::Peer& peer, const SyncRequest& request) const;
    Start pull(const Multipeer::Peer& peer, const SyncRequest& request, Previewed preview);
    // To the sync screens, unless the run is a preview.
    void report(const SyncReport& report);
    void awaitLibrary(std::optional<LibraryManifest> manifest);
    void armTimeout(const QString& what);
    void plan(std::shared_ptr<const PortableLibrary> remote, std::optional<LibraryManifest> manifest);
    void apply(SyncPlan plan);
    void fail(const QString& status);
    void finish();

    struct Run {
        Multipeer::Peer peer;
        SyncRequest request;
        std::chrono::steady_clock::time_point startedAt;
        std::uint64_t generation = 0;
        bool waiting = false; // on a request to the device
        Previewed preview;    // set: the plan goes here, nothing is done
    };

    std::shared_ptr<SyncPeerLink> link_;
    std::shared_ptr<SyncLocalLibrary> local_;
    std::shared_ptr<SyncProfileStorage> profiles_;
    std::optional<Run> run_;
    std::uint64_t generations_ = 0;
    QHash<QString, QSet<QString>> pendingPush_; // by the device's sharing identifier
};

} // namespace Tolva::Sync
