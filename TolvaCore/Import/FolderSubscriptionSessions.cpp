/*
 * Decides when a folder subscription runs and keeps the table of running sessions. subscribe and
 * startDueSessions read the stored rows on the background queue, then go back to the main thread,
 * where startFrom checks the table, enters the session and runs it. The table owns each session
 * until sessionEnded takes it out. A scheduled run waits for an hour since both the last recorded
 * session and the last refusal.
 */
#include "TolvaCore/Import/FolderSubscriptionSessions.h"

#include "TolvaCore/Import/FolderSubscribeSession.h"
#include "TolvaCore/Import/ImportQueues.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QUuid>

#include <algorithm>

namespace Tolva {

// The object has to be owned by a shared pointer: the background reads and the sessions reach it
// through weak_from_this, which would be empty otherwise, and no session would start.
std::shared_ptr<FolderSubscriptionSessions> FolderSubscriptionSessions::make(std::weak_ptr<Library> library,
                                                                             std::shared_ptr<FolderSourceDownloader> downloader,
                                                                             std::shared_ptr<SubscribePreviewing> previewing,
                                                                             std::function<void()> standingChanged)
{
    return std::make_shared<FolderSubscriptionSessions>(std::move(library), std::move(downloader), std::move(previewing),
                                                        std::move(standingChanged));
}

FolderSubscriptionSessions::FolderSubscriptionSessions(std::weak_ptr<Library> library, std::shared_ptr<FolderSourceDownloader> downloader,
                                                       std::shared_ptr<SubscribePreviewing> previewing,
                                                       std::function<void()> standingChanged)
    : library_(std::move(library)), downloader_(std::move(downloader)), previewing_(std::move(previewing)),
      standingChanged_(std::move(standingChanged))
{
}

void FolderSubscriptionSessions::tellSubscriptionEnded() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (standingChanged_)
        standingChanged_();
}

// True from the moment a session is entered until it has ended, including while the user's answer
// or a pull is awaited.
bool FolderSubscriptionSessions::isRunning(const QString& sourceKey) const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return running_.contains(sourceKey);
}

void FolderSubscriptionSessions::readingLibrary(std::function<void(const LibraryDatabase&)> read) const
{
    // The task captures the library pointer and `read`, not this object, which may be gone by the
    // time it runs.
    ImportQueues::background().async([library = library_, read = std::move(read)] {
        const std::shared_ptr<Library> living = library.lock();
        if (const std::shared_ptr<LibraryDatabase> database = living ? living->database() : nullptr)
            read(*database);
    });
}

void FolderSubscriptionSessions::subscribe(const FolderSource& source)
{
    TOLVA_ASSERT_MAIN_THREAD();
    readingLibrary([weak = weak_from_this(), source](const LibraryDatabase& database) {
        std::optional<SyncRecords::Relationship> relationship;
        try {
            relationship = SyncRecords::relationship(database, QStringLiteral("subscribe"), QStringLiteral("folder"), source.sourceKey());
        } catch (const std::exception& error) {
            // A second subscription to the same folder would follow; the user can ask again.
            qCWarning(Log::import).noquote() << "Cannot subscribe to" << source.displayName << "now:" << error.what();
            return;
        }
        // A stored relationship is reused with its identifier and lastSessionAt, so subscribing
        // again to a folder that has had a session does not count as a first session.
        if (!relationship) {
            relationship = SyncRecords::Relationship{};
            relationship->id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            relationship->sourceKey = source.sourceKey();
            relationship->createdAt = QDateTime::currentDateTimeUtc();
        }
        // Name and state are refreshed on this copy alone; the row is written by the session once
        // its plan is committed or finished.
        relationship->displayName = source.displayName;
        relationship->state = QStringLiteral("active");
        startFrom(weak, *relationship, source, true, true);
    });
}

void FolderSubscriptionSessions::start(const SyncRecords::Relationship& relationship, const FolderSource& source,
                                       bool persistOnCommit, bool userInitiated)
{
    startFrom(weak_from_this(), relationship, source, persistOnCommit, userInitiated);
}

void FolderSubscriptionSessions::startFrom(std::weak_ptr<FolderSubscriptionSessions> weak, const SyncRecords::Relationship& relationship,
                                           const FolderSource& source, bool persistOnCommit, bool userInitiated)
{
    VeskKitCore::onMainQueue([weak = std::move(weak), relationship, source, persistOnCommit, userInitiated] {
        const auto self = weak.lock();
        // Check and insertion happen in one step on the main thread, so of two requests for the
        // same source the second finds the first one's entry. It is dropped, not queued.
        if (!self || self->running_.contains(relationship.sourceKey))
            return;
        auto session = std::make_shared<FolderSubscribeSession>(weak, relationship, source, persistOnCommit, userInitiated);
        // The session must be in the table before it runs: its callbacks hold it weakly, so
        // without this entry it would be destroyed as soon as this function returns.
        self->running_.insert(relationship.sourceKey, session);
        session->run();
    });
}

void FolderSubscriptionSessions::startIfNeeded()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (started_)
        return;
    started_ = true;
    // The check is put on the main queue rather than made within this call; the flag above is
    // already set, so a repeated call adds no second one.
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->startDueSessions();
    });
}

void FolderSubscriptionSessions::startDueSessions()
{
    TOLVA_ASSERT_MAIN_THREAD();
    readingLibrary([weak = weak_from_this()](const LibraryDatabase& database) {
        std::vector<SyncRecords::Relationship> relationships;
        try {
            relationships = SyncRecords::allRelationships(database);
        } catch (const std::exception& error) {
            qCWarning(Log::import) << "Folder subscriptions wait: they cannot be read:" << error.what();
            return;
        }
        const std::vector<FolderSource> sources = FolderSourceStore::all();
        // Rows and sources were read in the background; the rest needs lastAttemptAt_, which
        // belongs to the main thread.
        VeskKitCore::onMainQueue([weak, relationships, sources] {
            const auto self = weak.lock();
            if (!self)
                return;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (const SyncRecords::Relationship& relationship : relationships) {
                if (relationship.kind != QStringLiteral("subscribe") || relationship.sourceKind != QStringLiteral("folder")
                    || relationship.state != QStringLiteral("active"))
                    continue;
                const auto source = std::find_if(sources.begin(), sources.end(), [&](const FolderSource& candidate) {
                    return candidate.sourceKey() == relationship.sourceKey;
                });
                // A subscription whose folder is no longer among the stored sources is passed
                // over, and its row is left as it is.
                if (source == sources.end())
                    continue;
                // After a session recorded at 10:00:00 the source is skipped at 10:59:59 (3599
                // seconds) and due at 11:00:00. One without a recorded session is due at once.
                if (relationship.lastSessionAt && relationship.lastSessionAt->secsTo(now) < dueIntervalSeconds)
                    continue;
                // Refusals are kept in memory, so they are forgotten at the next launch. They hold
                // back scheduled runs, not a subscription the user asks for.
                const auto attempt = self->lastAttemptAt_.constFind(relationship.sourceKey);
                if (attempt != self->lastAttemptAt_.constEnd() && attempt.value().secsTo(now) < dueIntervalSeconds)
                    continue;
                // The row is already stored, so commit need not write it, and an unreachable
                // folder raises no alert.
                self->start(relationship, *source, false, false);
            }
        });
    });
}

void FolderSubscriptionSessions::sessionEnded(const QString& sourceKey, bool declined)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A run that ended because the folder or the database could not be read sets no waiting time;
    // a refusal does.
    if (declined)
        lastAttemptAt_.insert(sourceKey, QDateTime::currentDateTimeUtc());
    // `sourceKey` refers to a string inside the session whose table entry goes here; the reference
    // held in the session's end keeps it valid. The entry is removed before the change is told, so
    // a listener that asks isRunning gets false.
    running_.remove(sourceKey);
    tellSubscriptionEnded();
}

} // namespace Tolva
