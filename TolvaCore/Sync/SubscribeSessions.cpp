/*
 * Runs subscriptions: fetches a source's manifest, compares it with this library and carries out
 * the difference. run() registers a session under the source's key, manifest() has the plan made,
 * preview() asks the user where needed, apply() deletes songs and requests files, and complete()
 * records the run before end() frees the key. Sessions are managed on the main thread, while
 * planning and storing go to the background and return through the main queue. Changes in the peer
 * list or a peer's status set off the check for due runs, and end() announces such a change
 * itself.
 */
#include "TolvaCore/Sync/SubscribeSessions.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Export/LocalLibraryManifest.h"
#include "TolvaCore/Sync/SubscribePlan.h"
#include "TolvaCore/Sync/Subscriptions.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace Tolva::Sync {

using Multipeer::Peer;
using Record = SyncRelationshipRecord;

// One run for one source, from the request for its manifest to end(). The pointer is its identity:
// later steps compare it with the entry in running_, so a late callback of an ended run cannot act
// on the run that followed it.
struct SubscribeSessions::Session {
    Record relationship;
    Peer peer;
    std::unique_ptr<QObject> transfer; // the context of the wait for its files, while it lasts
    // Counts the files asked for, not those that arrived; the summary is built from this and the
    // count of deletions.
    qsizetype fetchedCount = 0;
    qsizetype deletedCount = 0;
    // True until the first answer, be it a manifest or the timeout; manifest() clears it as it
    // reads it.
    bool awaitingManifest = false;
};

// What planning hands back to the main thread.
struct SubscribeSessions::Planned {
    Tolva::SyncPlan plan;
    SongList deletions;  // the local songs of the plan's deletions
    Record relationship; // as stored when the run planned
};

namespace {

QString text(const QString& key) { return VeskKitCore::localizedString(key, QStringLiteral("Multipeer")); }

// No time at all is not within, so a subscription that has never run is due at once. A time ahead
// of `now` gives a negative difference and counts as within.
bool within(const std::optional<QDateTime>& since, const QDateTime& now)
{
    return since && since->secsTo(now) < SubscribeSessions::dueAfterSeconds;
}

// The form the file worker asks a device for its files in.
QList<QUrl> requestURLs(const QList<SongManifestEntry>& entries)
{
    QList<QUrl> urls;
    for (const SongManifestEntry& entry : entries) {
        // Slashes are kept so that the identifier stays a path, while other reserved characters
        // are encoded: "Rock/A b#1.mp3" becomes "Rock/A%20b%231.mp3".
        const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(entry.identifier, "/"));
        const QUrl url(QStringLiteral("file:///Tolva/Documents/") + encoded, QUrl::StrictMode);
        if (url.isValid())
            urls << url;
    }
    return urls;
}

} // namespace

// Works from its arguments alone, since it is called on a background thread while the sessions
// object may go away. An exception from it is turned by manifest() into a notice and the end of
// the run.
SubscribeSessions::Planned SubscribeSessions::plan(SyncLocalLibrary& local, const Subscriptions& subscriptions,
                                                   const Record& relationship, const LibraryManifest& remote)
{
    Planned planned;
    const std::optional<Record> stored = subscriptions.relationshipWithId(relationship.id);
    // The stored record is preferred to the one the run started with, as its options may have
    // changed since; the latter serves only when none is stored.
    planned.relationship = stored.value_or(relationship);
    const LocalSnapshot snapshot = local.snapshot();
    const Subscriptions::PlanRecords records = subscriptions.planRecords(relationship.sourceKey);
    SyncPlanInput input;
    input.kind = SyncRelationshipKind::subscribe;
    input.localManifest = LocalLibraryManifest::make(snapshot.songs, snapshot.albumCount, snapshot.artistCount, true,
                                                     snapshot.sharingIdentifier);
    input.remoteManifest = remote;
    input.mirrorDeletions = planned.relationship.mirrorDeletions;
    input.preferHigherQuality = planned.relationship.preferHigherQuality;
    input.exclusions = records.exclusions;
    input.provenance = records.provenance;
    input.localEditTimes = records.localEditTimes;
    planned.plan = planSubscription(input);
    // A library folder that went away is no ground for deleting anything.
    if (snapshot.libraryFolderMissing)
        planned.plan.toDeleteLocal.clear();
    // remove() answers true once per identifier, so a planned deletion yields at most one local
    // song, and one without a local song yields none.
    QSet<QString> deleting = entryValues(planned.plan.toDeleteLocal, &SongManifestEntry::identifier);
    for (const SongPtr& song : snapshot.songs) {
        if (deleting.remove(song->identifier()))
            planned.deletions.push_back(song);
    }
    return planned;
}

// observe() cannot be called from the constructor: it uses weak_from_this(), which is empty until
// a shared_ptr owns the object.
std::shared_ptr<SubscribeSessions> SubscribeSessions::make(Parts parts)
{
    std::shared_ptr<SubscribeSessions> sessions(new SubscribeSessions(std::move(parts)));
    sessions->observe();
    return sessions;
}

SubscribeSessions::SubscribeSessions(Parts parts) : parts_(std::move(parts))
{
    // Without events from the caller a private object stands in, so the connections and
    // announcements below need no null check.
    if (!parts_.events)
        parts_.events = std::make_shared<Multipeer::NearbyEvents>();
}

SubscribeSessions::~SubscribeSessions() = default;

void SubscribeSessions::observe()
{
    // Next turn: a run's own end tells a status change, and the check may start runs.
    const auto check = [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self)
            return;
        // A copy, since the loop removes entries from the member itself.
        const QHash<QString, Peer> awaiting = self->awaitingTrust_;
        for (const Peer& peer : awaiting) {
            if (self->mayPull(peer)) {
                // Removed before the request goes out, so that the next status change does not
                // send it again.
                self->awaitingTrust_.remove(peer.fingerprint);
                self->requestSubscription(peer);
            }
        }
        self->runDue();
    };
    Multipeer::followNextTurn(parts_.events.get(), {&Multipeer::NearbyEvents::peerListChanged, &Multipeer::NearbyEvents::peerStatusChanged},
                              &followed_, check);
}

bool SubscribeSessions::mayPull(const Peer& peer)
{
    const Multipeer::Status status = parts_.link->status(peer);
    return status == Multipeer::Status::paired || status == Multipeer::Status::trusted;
}

// With nobody to show it, an alert counts as cancelled; a run that waits on its preview then still
// ends and frees its source.
void SubscribeSessions::present(Multipeer::AlertDefinition alert)
{
    if (const auto prompts = parts_.prompts.lock())
        prompts->present(std::move(alert));
    else if (alert.cancelActions)
        alert.cancelActions();
}

// Passes over the tests runAll() makes for state, due time and holding back, but not those in
// run(). True therefore means that the source was discovered, not that a run started.
bool SubscribeSessions::syncNow(const Record& relationship)
{
    TOLVA_ASSERT_MAIN_THREAD();
    for (const Peer& peer : parts_.link->discoveredPeers()) {
        if (peer.uuid == relationship.sourceKey) {
            run(relationship, peer);
            return true;
        }
    }
    qCDebug(Log::sync).noquote() << "Subscribe source" << relationship.displayName << "is not reachable";
    return false;
}

void SubscribeSessions::runDue()
{
    TOLVA_ASSERT_MAIN_THREAD();
    VeskKitCore::inBackground([weak = weak_from_this(), subscriptions = parts_.subscriptions] {
        std::vector<Record> all = subscriptions->all();
        VeskKitCore::onMainQueue([weak, all = std::move(all)] {
            const auto self = weak.lock();
            if (!self)
                return;
            // subscriptionFor() answers from this copy, so it can lag behind the stored records
            // until the next check.
            self->known_ = all;
            self->runAll(all);
        });
    });
}

void SubscribeSessions::runAll(const std::vector<Record>& subscriptions)
{
    const std::vector<Peer> peers = parts_.link->discoveredPeers();
    const QDateTime now = VeskKitCore::Clock::current().now();
    for (const Record& relationship : subscriptions) {
        if (relationship.state != Record::State::active || relationship.sourceKind != Record::SourceKind::peer)
            continue;
        const auto peer = std::find_if(peers.begin(), peers.end(),
                                       [&](const Peer& each) { return each.uuid == relationship.sourceKey; });
        if (peer == peers.end() || !peer->supportsSyncV2)
            continue;
        // Two times can put a run off: the stored end of the last completed one, and the time
        // noted in memory after a missing manifest or a cancelled preview. A source last completed
        // long ago but held back a moment ago is still passed over.
        const auto held = heldBack_.constFind(relationship.sourceKey);
        if (within(relationship.lastSessionAt, now) || (held != heldBack_.cend() && within(*held, now)))
            continue;
        run(relationship, *peer);
    }
}

std::optional<Record> SubscribeSessions::subscriptionFor(const QString& peerUUID) const
{
    TOLVA_ASSERT_MAIN_THREAD();
    for (const Record& each : known_) {
        if (each.sourceKind == Record::SourceKind::peer && each.sourceKey == peerUUID)
            return each;
    }
    return std::nullopt;
}

bool SubscribeSessions::isRunning(const QString& sourceKey) const { return running_.contains(sourceKey); }

void SubscribeSessions::run(const Record& relationship, const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (running_.contains(relationship.sourceKey))
        return;
    // The handler in apply() hears that receiving stopped but not whose files they were, so no run
    // starts beside a transfer. A run skipped here is not held back, and a later check may try it
    // again.
    if (parts_.link->filesExpected() > 0) {
        qCDebug(Log::sync).noquote() << "Subscribe session for" << peer.displayName
                                     << "skipped — a transfer is in flight";
        return;
    }
    if (!mayPull(peer)) {
        qCDebug(Log::sync).noquote() << "Subscribe session for" << peer.displayName
                                     << "skipped — the device is not trusted here";
        return;
    }
    // Registered before the manifest is asked for, so that even an immediate answer finds its
    // session in running_, which also keeps the session alive.
    auto session = std::make_shared<Session>(Session{relationship, peer, {}, 0, 0, true});
    running_.insert(relationship.sourceKey, session);
    qCDebug(Log::sync).noquote() << "Subscribe session starting for" << peer.displayName;
    const auto answered = [weak = weak_from_this(),
                           session = std::weak_ptr(session)](std::optional<LibraryManifest> manifest) {
        const auto self = weak.lock();
        const auto living = session.lock();
        if (self && living)
            self->manifest(living, std::move(manifest));
    };
    // A device that keeps silent (it may refuse without a word) would hold the source's one run for good.
    VeskKitCore::delay(manifestTimeoutSeconds, [answered] { answered(std::nullopt); });
    // The timer above and the link call the same function; manifest() acts on whichever comes
    // first and drops the other.
    parts_.link->requestManifest(peer, answered);
}

void SubscribeSessions::manifest(const std::shared_ptr<Session>& session, std::optional<LibraryManifest> manifest)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // An answer for a run that ended, or a second one, is nobody's.
    if (running_.value(session->relationship.sourceKey) != session || !std::exchange(session->awaitingManifest, false))
        return;
    if (!manifest) {
        qCDebug(Log::sync).noquote() << "Subscribe session: no manifest from" << session->peer.displayName;
        // Not again at once: the end's announcement would start the same run over and over.
        holdBack(session->relationship.sourceKey);
        return end(session);
    }
    // The background work reads session->relationship without a lock. That holds because the main
    // thread replaces it only once the plan has come back.
    VeskKitCore::inBackground([weak = weak_from_this(), session, local = parts_.local,
                               subscriptions = parts_.subscriptions, remote = std::move(*manifest)] {
        std::optional<Planned> planned;
        try {
            planned = plan(*local, *subscriptions, session->relationship, remote);
        } catch (const std::exception& error) {
            qCWarning(Log::sync) << "A subscription's run could not read this library:" << error.what();
            Notices::post({Notice::Kind::readFailed,
                           text(QStringLiteral("Subscribe.Failed")).arg(session->peer.displayName),
                           QString::fromUtf8(error.what())});
        }
        VeskKitCore::onMainQueue([weak, session, planned = std::move(planned)] {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!planned)
                return self->end(session);
            // The stored record takes over from here; preview() reads its lastSessionAt to tell a
            // first run from a later one.
            session->relationship = planned->relationship;
            self->preview(session, *planned);
        });
    });
}

// Asked before each step that acts on a plan. On false the caller must simply return: the session
// was no longer registered, or it has just been ended here.
bool SubscribeSessions::goesOn(const std::shared_ptr<Session>& session)
{
    if (running_.value(session->relationship.sourceKey) != session)
        return false;
    // Unpaired or blocked while the run planned or the preview was shown: nothing is changed.
    if (mayPull(session->peer))
        return true;
    qCDebug(Log::sync).noquote() << "Subscribe session for" << session->peer.displayName
                                 << "stopped — the device is no longer trusted";
    end(session);
    return false;
}

// A run with nothing to do completes without a question, a later run with few deletions is applied
// at once, and a first run or one with many deletions waits for the user. Reaching
// previewDeletions exactly is already enough to ask.
void SubscribeSessions::preview(const std::shared_ptr<Session>& session, const Planned& planned)
{
    if (!goesOn(session))
        return;
    const Tolva::SyncPlan& plan = planned.plan;
    const qsizetype adds = plan.toFetch.size();
    const qsizetype deletions = plan.toDeleteLocal.size();
    const bool first = !session->relationship.lastSessionAt;
    // Orphans alone are worth a question only on the first run: with no adds, no deletions and two
    // orphans, a later run goes straight to apply().
    if (adds == 0 && deletions == 0 && (plan.toOrphan.isEmpty() || !first))
        return plan.toOrphan.isEmpty() ? complete(session) : apply(session, planned);
    if (!first && deletions < previewDeletions) {
        apply(session, planned);
        // The files have already been requested when this notice appears; it does not hold up the
        // run but offers to stop the receiving.
        if (adds >= largeAdds) {
            Multipeer::AlertDefinition notice;
            notice.title = QStringLiteral("Subscribe.LargeAdd.Title");
            notice.message = QStringLiteral("Subscribe.LargeAdd.Message");
            notice.messageArguments = {QString::number(adds), session->peer.displayName};
            notice.displayName = session->peer.displayName;
            notice.fingerprint = session->peer.fingerprint;
            notice.primaryTitle = QStringLiteral("OK");
            notice.cancelTitle = QStringLiteral("Subscribe.LargeAdd.Cancel");
            notice.cancelActions = [link = std::weak_ptr(parts_.link)] {
                if (const auto living = link.lock())
                    living->cancelReceive();
            };
            // Not through present(), which runs the cancel action when there are no prompts: that
            // would cancel the transfer just because the notice could not be shown.
            if (const auto prompts = parts_.prompts.lock())
                prompts->present(std::move(notice));
        }
        return;
    }
    Multipeer::AlertDefinition alert;
    alert.title = QStringLiteral("Subscribe.Preview.Title");
    alert.displayName = session->peer.displayName;
    alert.fingerprint = session->peer.fingerprint;
    if (adds > 0 && deletions > 0)
        alert.message = QStringLiteral("Subscribe.Preview.AddsAndDeletions");
    else if (adds > 0)
        alert.message = QStringLiteral("Subscribe.Preview.Adds");
    else if (deletions > 0)
        alert.message = QStringLiteral("Subscribe.Preview.Deletions");
    else
        alert.message = QStringLiteral("Subscribe.Preview.OrphansOnly");
    // Zero counts are left out so that the arguments fit the message chosen above: 0 adds and 4
    // deletions pass only "4", to the text about deletions.
    for (const qsizetype count : {adds, deletions}) {
        if (count > 0)
            alert.messageArguments << QString::number(count);
    }
    alert.primaryTitle =
        deletions > 0 ? QStringLiteral("Subscribe.Preview.ContinueRemoving") : QStringLiteral("Continue");
    // The plan is copied into the action because the user may answer long after this call; apply()
    // then checks the session and the trust again.
    alert.primaryActions = [weak = weak_from_this(), session, planned] {
        if (const auto self = weak.lock())
            self->apply(session, planned);
    };
    alert.cancelTitle = QStringLiteral("Cancel");
    alert.cancelActions = [weak = weak_from_this(), session] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Held back before end(), whose announcement sets off a check for due runs that could
        // otherwise bring the same question straight back.
        self->holdBack(session->relationship.sourceKey);
        self->end(session);
    };
    present(std::move(alert));
}

void SubscribeSessions::apply(const std::shared_ptr<Session>& session, const Planned& planned)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!goesOn(session))
        return;
    const Tolva::SyncPlan& plan = planned.plan;
    if (!plan.toOrphan.isEmpty())
        VeskKitCore::inBackground([subscriptions = parts_.subscriptions, orphans = plan.toOrphan,
                                   key = session->relationship.sourceKey, at = VeskKitCore::Clock::current().now()] {
            try {
                subscriptions->markOrphaned(orphans, key, at);
            } catch (const std::exception& error) {
                // Their deliveries stay live: a later run of the source orphans them again.
                qCWarning(Log::sync) << "Songs no longer offered by a subscription could not be noted:" << error.what();
            }
        });
    // Counts the local songs actually found for deletion, which can be fewer than the plan's
    // entries.
    session->deletedCount = static_cast<qsizetype>(planned.deletions.size());
    if (!planned.deletions.empty())
        parts_.local->deleteSongs(planned.deletions);
    // Without files to request no end of receiving would come, so the run completes here.
    if (plan.toFetch.isEmpty())
        return complete(session);
    session->fetchedCount = plan.toFetch.size();
    session->transfer = std::make_unique<QObject>();
    // Connected before the request, so that a transfer which stops quickly is not missed. The
    // transfer object is the connection's context, and resetting it disconnects the handler.
    QObject::connect(parts_.events.get(), &Multipeer::NearbyEvents::receivingFilesStopped, session->transfer.get(),
                     [weak = weak_from_this(), living = std::weak_ptr(session)] {
                         // Goes through the main queue because complete() destroys the context
                         // object of the very connection being served.
                         VeskKitCore::onMainQueue([weak, living] {
                             const auto self = weak.lock();
                             const auto session = living.lock();
                             if (self && session)
                                 self->complete(session);
                         });
                     });
    parts_.link->requestFiles(requestURLs(plan.toFetch), session->peer, session->relationship.sourceKey);
}

void SubscribeSessions::complete(const std::shared_ptr<Session>& session)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (running_.value(session->relationship.sourceKey) != session)
        return;
    session->transfer.reset();
    parts_.link->endStreaming();
    QStringList lines;
    if (session->fetchedCount > 0)
        lines << text(QStringLiteral("Subscribe.Summary.Adds")).arg(session->fetchedCount);
    if (session->deletedCount > 0)
        lines << text(QStringLiteral("Subscribe.Summary.Deletions")).arg(session->deletedCount);
    // With 12 files requested and 3 songs deleted the two texts are joined by a comma; with
    // neither, no summary is stored.
    const std::optional<QString> summary =
        lines.isEmpty() ? std::nullopt : std::optional(lines.join(QStringLiteral(", ")));
    qCDebug(Log::sync).noquote() << "Subscribe session finished for" << session->peer.displayName << ":"
                                 << summary.value_or(QStringLiteral("no changes"));
    // The run is recorded before end() frees the source, so that the check set off there reads the
    // new time and does not find the subscription due again.
    VeskKitCore::inBackground([weak = weak_from_this(), subscriptions = parts_.subscriptions, session, summary,
                               at = VeskKitCore::Clock::current().now()] {
        try {
            subscriptions->recordSession(session->relationship.id, at, summary);
        } catch (const std::exception& error) {
            // The run did its work; only its record is missing, and the next due check runs it again.
            qCWarning(Log::sync) << "The end of a subscription's run could not be stored:" << error.what();
        }
        VeskKitCore::onMainQueue([weak, session] {
            if (const auto self = weak.lock())
                self->end(session);
        });
    });
}

// Removes the entry only while it is still this session's, so a later run of the same source is
// left alone. The announcement comes last: whoever hears it finds the source free, and the check
// it sets off gives a turn to due sources that were skipped during this run.
void SubscribeSessions::end(const std::shared_ptr<Session>& session)
{
    TOLVA_ASSERT_MAIN_THREAD();
    session->transfer.reset();
    if (running_.value(session->relationship.sourceKey) == session)
        running_.remove(session->relationship.sourceKey);
    emit parts_.events->peerStatusChanged();
}

// Kept in memory only, so it is forgotten with this object. runAll() measures it against the same
// span as a completed run, while syncNow() does not look at it.
void SubscribeSessions::holdBack(const QString& sourceKey)
{
    heldBack_.insert(sourceKey, VeskKitCore::Clock::current().now());
}

} // namespace Tolva::Sync
