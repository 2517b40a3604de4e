/*
 * Drives one sync, restore or preview at a time with one peer: check the permission, ask for the
 * manifest if the peer supports it, ask for the library, plan in the background, then apply the
 * plan on the main thread. run_ holds the current run and is empty between runs. Each stage takes
 * a new number from generations_, and callbacks carry the number they were made with, so an answer
 * or time-out from an earlier stage or run is dropped. A preview takes the same path but hands
 * over its plan instead of applying it.
 */
#include "TolvaCore/Sync/LibrarySynchronizer.h"

#include "TolvaCore/Sync/LocalSongIndex.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <exception>

namespace Tolva::Sync {

std::shared_ptr<LibrarySynchronizer> LibrarySynchronizer::make(std::shared_ptr<SyncPeerLink> link,
                                                               std::shared_ptr<SyncLocalLibrary> local,
                                                               std::shared_ptr<SyncProfileStorage> profiles)
{
    // The object must be owned by a shared_ptr, because its callbacks find it through
    // weak_from_this.
    return std::shared_ptr<LibrarySynchronizer>(new LibrarySynchronizer(std::move(link), std::move(local), std::move(profiles)));
}

LibrarySynchronizer::LibrarySynchronizer(std::shared_ptr<SyncPeerLink> link, std::shared_ptr<SyncLocalLibrary> local,
                                         std::shared_ptr<SyncProfileStorage> profiles)
    : link_(std::move(link)), local_(std::move(local)), profiles_(std::move(profiles))
{
}

LibrarySynchronizer::~LibrarySynchronizer()
{
    TOLVA_ASSERT_MAIN_THREAD();
}

bool LibrarySynchronizer::isRunning() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return run_.has_value();
}

std::optional<Multipeer::Peer> LibrarySynchronizer::runningPeer() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return run_ ? std::optional(run_->peer) : std::nullopt;
}

LibrarySynchronizer::Start LibrarySynchronizer::begin(const Multipeer::Peer& peer, const SyncRequest& request, Previewed preview)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Checked before anything else, so a second request leaves the running one untouched.
    if (run_)
        return Start::busy;
    if (!mayRun(peer, request)) {
        // A refused preview shows only in the return value: nothing is reported and its receiver
        // is not called.
        if (preview)
            return Start::notPaired;
        link_->report(SyncReport::line(
            QStringLiteral("Sync denied: peer %1 not paired (uuid: %2)").arg(peer.displayName, peer.uuid)));
        if (request.kind == SyncRequest::Kind::profile)
            link_->report(SyncReport::stage(SyncPhase::failed));
        return Start::notPaired;
    }
    // The run must be stored before the report below, since report drops whatever comes without a
    // run. The start time is monotonic, so changing the system clock does not distort the elapsed
    // time.
    run_ = Run{peer, request, VeskKitCore::Clock::current().monotonicNow(), ++generations_, false, std::move(preview)};
    report(SyncReport::line(request.kind == SyncRequest::Kind::profile ? QStringLiteral("Auth granted, queuing profile sync...")
                                                                       : QStringLiteral("Auth granted, queuing sync...")));
    return Start::started;
}

bool LibrarySynchronizer::mayRun(const Multipeer::Peer& peer, const SyncRequest& request) const
{
    return request.kind == SyncRequest::Kind::restore ? link_->mayRestore(peer) : link_->maySync(peer);
}

void LibrarySynchronizer::report(const SyncReport& report)
{
    // Keeps a preview silent towards the link while it passes through the same stages as a real
    // run.
    if (run_ && !run_->preview)
        link_->report(report);
}

LibrarySynchronizer::Start LibrarySynchronizer::pullAndRun(const Multipeer::Peer& peer, const SyncRequest& request)
{
    return pull(peer, request, {});
}

LibrarySynchronizer::Start LibrarySynchronizer::preview(const Multipeer::Peer& peer, const SyncRequest& request, Previewed done)
{
    // Without a receiver a preview would be a run that does nothing.
    if (!done)
        return Start::busy;
    return pull(peer, request, std::move(done));
}

LibrarySynchronizer::Start LibrarySynchronizer::pull(const Multipeer::Peer& peer, const SyncRequest& request, Previewed preview)
{
    const Start start = begin(peer, request, std::move(preview));
    if (start != Start::started)
        return start;
    // Without manifest support the library is requested at once and the plan is made with no
    // manifest.
    if (!peer.supportsManifest) {
        awaitLibrary(std::nullopt);
        return start;
    }
    report(SyncReport::line(QStringLiteral("Checking manifest...")));
    run_->waiting = true;
    armTimeout(QStringLiteral("manifest"));
    // The generation is read after armTimeout has raised it. If begin took 5, the manifest stage
    // is 6, and a callback carrying 5 would be ignored as outdated.
    link_->requestManifest(peer, [weak = weak_from_this(), generation = run_->generation](std::optional<LibraryManifest> manifest) {
        const auto self = weak.lock();
        if (!self || !self->run_ || self->run_->generation != generation || !self->run_->waiting)
            return;
        // A missing manifest does not end the run; the library is requested anyway.
        self->awaitLibrary(std::move(manifest));
    });
    return start;
}

LibrarySynchronizer::Start LibrarySynchronizer::run(const Multipeer::Peer& peer, const SyncRequest& request,
                                                    std::shared_ptr<const PortableLibrary> remote, std::optional<LibraryManifest> manifest)
{
    // The library is already at hand here, so both request stages and their time-outs are skipped.
    const Start start = begin(peer, request);
    if (start == Start::started)
        plan(std::move(remote), std::move(manifest));
    return start;
}

void LibrarySynchronizer::awaitLibrary(std::optional<LibraryManifest> manifest)
{
    report(SyncReport::line(QStringLiteral("Requesting library...")));
    run_->waiting = true;
    armTimeout(QStringLiteral("library"));
    const std::uint64_t generation = run_->generation;
    link_->requestLibrary(run_->peer, [weak = weak_from_this(), generation, manifest = std::move(manifest)](
                                          std::shared_ptr<const PortableLibrary> library, bool declined) {
        const auto self = weak.lock();
        if (!self || !self->run_ || self->run_->generation != generation || !self->run_->waiting)
            return;
        self->run_->waiting = false;
        // A null library ends the run either way; the declined flag only selects the message.
        if (!library)
            return self->fail(declined ? QStringLiteral("Library request declined") : QStringLiteral("Failed to receive library"));
        self->plan(std::move(library), manifest);
    });
}

void LibrarySynchronizer::armTimeout(const QString& what)
{
    // Each request gets its own stage number, so a time-out of an answered request does nothing.
    const std::uint64_t generation = ++generations_;
    run_->generation = generation;
    VeskKitCore::delay(requestTimeoutSeconds, [weak = weak_from_this(), generation, what] {
        const auto self = weak.lock();
        if (!self || !self->run_ || self->run_->generation != generation || !self->run_->waiting)
            return;
        // The requests are abandoned before fail, because fail clears run_, which holds the peer.
        self->link_->abandonRequests(self->run_->peer);
        self->fail(QStringLiteral("Sync failed: the %1 request timed out").arg(what));
    });
}

void LibrarySynchronizer::plan(std::shared_ptr<const PortableLibrary> remote, std::optional<LibraryManifest> manifest)
{
    TOLVA_ASSERT_MAIN_THREAD();
    run_->waiting = false;
    const std::uint64_t generation = ++generations_;
    // The new number also makes a second library answer or a late time-out harmless while the plan
    // is being made.
    run_->generation = generation;
    const SyncPartner partner{run_->peer.uuid, run_->peer.displayName, run_->peer.supportsPush};
    // The background job works on copies and shared owners and reaches this object only weakly, so
    // it does not touch run_ off the main thread.
    VeskKitCore::inBackground([weak = weak_from_this(), local = local_, request = run_->request, remote = std::move(remote),
                               manifest = std::move(manifest), partner, generation, startedAt = run_->startedAt] {
        std::optional<SyncPlan> made;
        QString failure;
        try {
            const LocalSnapshot snapshot = local->snapshot();
            const auto elapsed = [startedAt] {
                // Counts from begin, so the time spent waiting for the peer is included.
                return std::chrono::duration<double>(VeskKitCore::Clock::current().monotonicNow() - startedAt).count();
            };
            made = planRun(request, snapshot, remote, manifest, partner, VeskKitCore::Clock::current().now(), elapsed);
        } catch (const std::exception& error) {
            // A library that does not read is never taken for an empty one: the run stops here.
            failure = QString::fromUtf8(error.what());
        }
        VeskKitCore::onMainQueue([weak, generation, made = std::move(made), failure] {
            const auto self = weak.lock();
            // The run may have failed meanwhile, for instance through a disconnect, and another
            // may have begun; the finished plan is then discarded.
            if (!self || !self->run_ || self->run_->generation != generation)
                return;
            if (!made)
                return self->fail(QStringLiteral("Sync failed: this library could not be read (%1)").arg(failure));
            self->apply(std::move(*made));
        });
    });
}

void LibrarySynchronizer::apply(SyncPlan plan)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const Multipeer::Peer peer = run_->peer;
    // The pairing may have ended while the plan was made: nothing moves then.
    if (!mayRun(peer, run_->request))
        return fail(QStringLiteral("Sync failed: peer %1 is no longer paired").arg(peer.displayName));
    if (run_->preview) {
        // The receiver is moved out first because finish destroys the run that holds it. Finishing
        // before the call also lets the receiver start a new run without getting busy.
        const Previewed done = std::move(run_->preview);
        finish();
        return done(std::move(plan), {});
    }
    for (const SyncReport& report : plan.reports)
        link_->report(report);
    if (!plan.fetch.isEmpty())
        link_->requestFiles(plan.fetch, peer);
    if (!plan.send.isEmpty()) {
        // Noted before the files go out, so that a confirmation finds the set. It replaces an
        // unconfirmed set of the same peer.
        pendingPush_.insert(peer.uuid, plan.pendingPush);
        link_->pushFiles(plan.send, peer);
    }
    if (plan.askReciprocalPass)
        link_->send(Multipeer::MessageKind::syncRequest, peer);
    if (!plan.mergeIdentifiers.isEmpty() && plan.index && plan.remote) {
        const SongStateMerge::Merged merged = SongStateMerge::mergeMatched(*plan.remote, plan.mergeIdentifiers, *plan.index);
        qCDebug(Log::sync) << "Merged" << merged.changed.size() << "songs," << merged.unmatched << "without a local match";
    }
    for (const SongStateMerge::PlaylistPlan::Created& created : plan.playlists.created)
        local_->createPlaylist(created.name, created.songs);
    for (const SongStateMerge::PlaylistPlan::Appended& appended : plan.playlists.appended)
        local_->appendToPlaylist(appended.name, appended.songs);
    if (!plan.deletions.empty())
        local_->deleteSongs(plan.deletions);
    if (plan.stampedProfile && profiles_)
        profiles_->update(*plan.stampedProfile);
    // Must come before finish, as the restore options are read from run_. Without a target no
    // applier is started.
    if (const auto target = plan.startApplier ? local_->restoreTarget() : nullptr) {
        const auto applier = RestoreStateApplier::make(plan.restoredSongs, plan.restorePlaylists, run_->request.restore, target);
        applier->start();
    }
    // The run ends without waiting for the push to be confirmed; that arrives later through
    // pushConfirmed.
    finish();
}

void LibrarySynchronizer::fail(const QString& status)
{
    TOLVA_ASSERT_MAIN_THREAD();
    qCInfo(Log::sync).noquote() << status;
    // A preview's failure goes to its receiver as no plan plus the status, and the link gets
    // neither the line nor the failed stage.
    if (run_ && run_->preview) {
        const Previewed done = std::move(run_->preview);
        finish();
        return done(std::nullopt, status);
    }
    link_->report(SyncReport::line(status));
    link_->report(SyncReport::stage(SyncPhase::failed));
    finish();
}

void LibrarySynchronizer::finish()
{
    run_.reset();
}

void LibrarySynchronizer::peerDisconnected(const Multipeer::Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A disconnect of any peer other than the running one leaves the run alone.
    if (!run_ || run_->peer.fingerprint != peer.fingerprint)
        return;
    fail(QStringLiteral("Sync failed: %1 disconnected").arg(peer.displayName));
}

void LibrarySynchronizer::pushConfirmed(const Multipeer::Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // take also removes the set, so a repeated confirmation finds nothing and changes nothing.
    const QSet<QString> pushed = pendingPush_.take(peer.uuid);
    if (pushed.isEmpty() || !profiles_)
        return;
    std::optional<SyncProfile> profile = profiles_->profileFor(peer.uuid);
    if (!profile)
        return;
    // The pushed entries join the baseline: {a, b} with {b, c} pushed becomes {a, b, c}, and a
    // profile without a baseline starts with {b, c}.
    profile->syncBaseline = profile->syncBaseline.value_or(QSet<QString>()).unite(pushed);
    profiles_->update(*profile);
}

} // namespace Tolva::Sync
