/*
 * Carries one subscription run from the folder listing to the recorded outcome. run has the plan
 * made on the background queue and comes back to the main thread, where an empty plan goes
 * straight to finish, one that needs consent waits for the user's answer, and the rest is
 * committed. commit writes on the database queue, carryOut deletes and pulls, and finish stores
 * the time and summary. The callbacks hold the session weakly, so it lives through the owner's
 * table of running sessions until end has it removed.
 */
#include "TolvaCore/Import/FolderSubscribeSession.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaCore/Import/FolderSubscriptionSessions.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/ImportQueues.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHash>

namespace Tolva {

namespace {

// Runs `work` on the library's database queue with the open database, then `then` on the main thread
// with its result; none when there is no library or database, or the work threw (the warning names
// `subject`). The main thread never waits for it.
template <class Result>
void throughDatabaseQueue(const std::weak_ptr<Library>& libraryHeld, const QString& subject,
                          std::function<Result(Library&, LibraryDatabase&)> work, std::function<void(std::optional<Result>)> then)
{
    const std::shared_ptr<Library> library = libraryHeld.lock();
    if (!library) {
        qCWarning(Log::import).noquote() << subject << "failed: there is no library";
        VeskKitCore::onMainQueue([then] { then(std::nullopt); });
        return;
    }
    // Shared by the write and its completion; it stays empty until the work has returned a value.
    const auto result = std::make_shared<std::optional<Result>>();
    library->enqueueWrite(
        "subscriptionSession",
        [weak = std::weak_ptr<Library>(library), work, result](LibraryDatabase& database) {
            // The library's writes run only while it lives.
            *result = work(*weak.lock(), database);
        },
        [subject, then, result](const std::optional<LibraryError>& failure) {
            // The work may have stored its value before a failure is reported, so the value is
            // dropped and `then` sees none.
            if (failure) {
                qCWarning(Log::import).noquote() << subject << "failed:" << failure->what();
                result->reset();
            }
            VeskKitCore::onMainQueue([then, result] { then(*result); });
        });
}

// What a session needs of the library to plan.
struct Reading {
    QHash<QString, bool> provenance;
    // Planning looks at whether a song has an entry here, not at the date.
    QHash<QString, QDateTime> localEdits;
    QHash<QString, qint64> librarySizes;
};

// Off the main thread. None when the library's rows cannot be read: planning without them could
// delete what the user edited or keeps.
std::optional<Reading> readLibrary(const std::shared_ptr<Library>& library, const QString& sourceKey, const QString& sourceName)
{
    Reading reading;
    const std::shared_ptr<LibraryDatabase> database = library ? library->database() : nullptr;
    // Without a library or database the reading is empty, not none: planning goes on and can list
    // files to pull, but has no delivered song to delete or keep.
    if (!database)
        return reading;
    try {
        for (const SyncRecords::Provenance& row : SyncRecords::provenance(*database, sourceKey))
            reading.provenance.insert(row.songID, row.orphaned);
        reading.localEdits = SyncRecords::latestFieldVersionDates(*database);
    } catch (const std::exception& error) {
        qCWarning(Log::import).noquote() << "The subscription to" << sourceName << "waits: its songs cannot be read:" << error.what();
        return std::nullopt;
    }
    for (auto entry = reading.provenance.cbegin(); entry != reading.provenance.cend(); ++entry) {
        // A song that is no longer in the library, or whose size is unknown, gets no entry in
        // librarySizes. The plan passes over such a song, so it is neither deleted nor marked as
        // kept.
        if (const SongPtr song = library->lookups().songForId(entry.key())) {
            if (const std::optional<qint64> size = song->fileSize())
                reading.librarySizes.insert(entry.key(), *size);
        }
    }
    return reading;
}

} // namespace

// With persistOnCommit the relationship is written at commit, before anything is deleted or
// pulled. A new subscription the user declines therefore leaves no row behind.
FolderSubscribeSession::FolderSubscribeSession(std::weak_ptr<FolderSubscriptionSessions> owner, SyncRecords::Relationship relationship,
                                               FolderSource source, bool persistOnCommit, bool userInitiated)
    : owner_(std::move(owner)), relationship_(std::move(relationship)), source_(std::move(source)),
      persistOnCommit_(persistOnCommit), userInitiated_(userInitiated)
{
}

void FolderSubscribeSession::run()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto owner = owner_.lock();
    if (!owner)
        return;
    qCDebug(Log::import) << "Folder subscribe session starting for" << source_.displayName;
    std::weak_ptr<FolderSubscribeSession> weak = weak_from_this();
    // The task takes copies of the relationship and the source, because the session's own fields
    // belong to the main thread and the session may be gone before the plan is ready.
    ImportQueues::background().async([weak, library = owner->library_, relationship = relationship_, source = source_] {
        Planned planned = makePlan(library.lock(), relationship, source);
        VeskKitCore::onMainQueue([weak, planned = std::move(planned)] {
            const auto self = weak.lock();
            const auto owner = self ? self->owner_.lock() : nullptr;
            if (!owner)
                return;
            // A scheduled run over an unreachable folder stays silent apart from the log; the
            // alert is for a run the user asked for.
            if (!planned.reachable && self->userInitiated_ && owner->previewing_)
                owner->previewing_->showUnreachable(self->source_.displayName);
            // Ending here leaves lastSessionAt as it was and sets no waiting time, so the next
            // check for due subscriptions can try this source again.
            if (!planned.plan) {
                self->end();
                return;
            }
            self->preview(*planned.plan);
        });
    });
}

FolderSubscribeSession::Planned FolderSubscribeSession::makePlan(const std::shared_ptr<Library>& songs,
                                                                 const SyncRecords::Relationship& relationship,
                                                                 const FolderSource& source)
{
    TOLVA_ASSERT_OFF_MAIN_THREAD();
    const std::optional<QString> folder = source.resolvedPath();
    if (!folder) {
        qCWarning(Log::import).noquote() << "Folder source" << source.displayName << "is unreachable";
        return {false, std::nullopt};
    }
    const AudioFiles::Listing listing = AudioFiles::audioFilesIn(*folder, true);
    // A source that holds the library folder: what lies there is the library's already.
    std::optional<FileStore> library;
    if (const std::optional<QString> libraryFolder = ImportPaths::libraryFolder();
        libraryFolder && (ImportPaths::resolved(*folder) == *libraryFolder || ImportPaths::isInside(*folder, *libraryFolder)))
        library.emplace(*libraryFolder);
    std::vector<FolderSubscribePlan::FolderFile> files;
    files.reserve(listing.files.size());
    for (const QString& path : listing.files) {
        // Files the library already holds are left out before planning. Otherwise they could be
        // pulled in again, and the library's own copy of a song, having the same size, would hide
        // that the song has left the source. If nothing else remains, the list is empty and the
        // plan has no deletions.
        if (!library || !library->holds(ImportPaths::resolved(path)))
            files.push_back(FolderSubscribePlan::FolderFile::of(path));
    }
    const std::optional<Reading> reading = readLibrary(songs, relationship.sourceKey, source.displayName);
    // The default result says reachable with no plan, so the run ends without telling the user
    // that the folder cannot be reached.
    if (!reading)
        return {};
    return {true, FolderSubscribePlan::make(files, listing.complete, relationship.lastSessionAt, relationship.mirrorDeletions,
                                            reading->provenance, reading->localEdits, reading->librarySizes)};
}

void FolderSubscribeSession::preview(const FolderSubscribePlan::Plan& plan)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto owner = owner_.lock();
    if (!owner)
        return;
    const bool firstSession = !relationship_.lastSessionAt;
    // A run with nothing to do still goes through finish, which records its time. It thereby
    // counts as the first session, and later runs that delete nothing go ahead without asking.
    if (plan.isEmpty()) {
        finish();
        return;
    }
    if (!FolderSubscribePlan::needsPreview(plan, firstSession)) {
        commit(plan);
        return;
    }
    // With nobody to ask, a plan that needs consent is treated as declined.
    if (!owner->previewing_) {
        cancel();
        return;
    }
    std::weak_ptr<FolderSubscribeSession> weak = weak_from_this();
    // The answer carries its own copy of the plan, so what is committed is what the counts were
    // taken from, even if the folder changes while the question is open. The session stays in the
    // owner's table meanwhile, which keeps a second run of the same source from starting.
    owner->previewing_->preview(source_.displayName, static_cast<int>(plan.adds.size()), static_cast<int>(plan.deletions.size()),
                                [weak, plan](bool confirmed) {
                                    const auto self = weak.lock();
                                    if (!self)
                                        return;
                                    if (confirmed)
                                        self->commit(plan);
                                    else
                                        self->cancel();
                                });
}

// Writes no outcome: lastSessionAt keeps its value, and the owner notes the time of the refusal in
// memory.
void FolderSubscribeSession::cancel()
{
    end(true);
}

void FolderSubscribeSession::commit(const FolderSubscribePlan::Plan& plan)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The rows are written and the songs to delete looked up on the database queue; the session goes on
    // here with them.
    const auto owner = owner_.lock();
    if (!owner)
        return;
    std::weak_ptr<FolderSubscribeSession> weak = weak_from_this();
    const QString subject = QStringLiteral("Saving the subscription to ") + source_.displayName;
    throughDatabaseQueue<SongList>(
        owner->library_, subject,
        [relationship = relationship_, persist = persistOnCommit_, plan](Library& library, LibraryDatabase& database) {
            // If this write throws, the whole step fails and carryOut receives none, so nothing is
            // deleted or pulled for a subscription that was not stored.
            if (persist)
                SyncRecords::saveRelationship(database, relationship);
            if (!plan.kept.isEmpty()) {
                try {
                    // Once marked, these songs come back as orphaned in the next reading and the
                    // plan skips them. A failure is caught here so that it does not stop the rest
                    // of the commit.
                    SyncRecords::markOrphaned(database, plan.kept, relationship.sourceKey, QDateTime::currentDateTimeUtc());
                } catch (const std::exception& error) {
                    // The next session finds them again and tries once more.
                    qCWarning(Log::import).noquote() << "Songs kept from" << relationship.displayName
                                                     << "are still taken as delivered:" << error.what();
                }
            }
            SongList songs;
            // The plan holds identifiers, and a song may have gone since it was made; those not
            // found are skipped.
            for (const QString& id : plan.deletions) {
                if (SongPtr song = library.lookups().songForId(id))
                    songs.push_back(song);
            }
            return songs;
        },
        [weak, plan](std::optional<SongList> deletions) {
            if (const auto self = weak.lock())
                self->carryOut(plan, deletions);
        });
}

void FolderSubscribeSession::carryOut(const FolderSubscribePlan::Plan& plan, const std::optional<SongList>& deletions)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto owner = owner_.lock();
    if (!owner)
        return;
    // None means the database step failed, which differs from an empty list, where there is simply
    // nothing to delete. The run ends without recording a session time.
    if (!deletions) {
        end();
        return;
    }
    // The subscription is stored by now, so its followers hear of it before the pull is done; they
    // are told again when the session ends.
    if (persistOnCommit_)
        owner->tellSubscriptionEnded();
    if (!deletions->empty()) {
        if (const std::shared_ptr<Library> library = owner->library_.lock()) {
            // Counts the songs found, not the identifiers planned: with 5 planned and 3 still in
            // the library, the summary says 3.
            deletedCount_ = static_cast<int>(deletions->size());
            library->mutations().deleteWithoutConfirmation(*deletions);
        }
    }
    if (!plan.adds.isEmpty() && owner->downloader_) {
        // This is the number of files handed to the downloader, set before the pull and not
        // corrected by its result.
        pulledCount_ = static_cast<int>(plan.adds.size());
        std::weak_ptr<FolderSubscribeSession> weak = weak_from_this();
        // The run is finished from the pull's completion, so the source counts as running until
        // then.
        owner->downloader_->pull(plan.adds, source_, [weak] {
            if (const auto self = weak.lock())
                self->finish();
        });
        return;
    }
    // Reached when there is nothing to pull or no downloader; deletions made above still enter the
    // summary.
    finish();
}

void FolderSubscribeSession::finish()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto owner = owner_.lock();
    if (!owner)
        return;
    QStringList lines;
    if (pulledCount_ >= 1)
        lines << VeskKitCore::localizedString(QStringLiteral("Subscribe.Summary.Adds"), QStringLiteral("Multipeer")).arg(pulledCount_);
    if (deletedCount_ > 0)
        lines << VeskKitCore::localizedString(QStringLiteral("Subscribe.Summary.Deletions"), QStringLiteral("Multipeer")).arg(deletedCount_);
    // This time sets both when the subscription is next due and how far back the next plan looks
    // for new files.
    relationship_.lastSessionAt = QDateTime::currentDateTimeUtc();
    // The parts are joined by a comma: 12 files pulled and 3 songs deleted give two parts, a run
    // that did neither stores no summary.
    relationship_.lastSessionSummary = lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(QStringLiteral(", ")));
    std::weak_ptr<FolderSubscribeSession> weak = weak_from_this();
    // A session whose end is not stored only runs again sooner.
    throughDatabaseQueue<bool>(
        owner->library_, QStringLiteral("Recording the session of ") + source_.displayName,
        [relationship = relationship_](Library&, LibraryDatabase& database) {
            SyncRecords::saveRelationship(database, relationship);
            return true;
        },
        [weak](std::optional<bool>) {
            // The result of the write is not looked at: the session has to end either way, or its
            // source would stay marked as running.
            const auto self = weak.lock();
            if (!self)
                return;
            qCDebug(Log::import).noquote() << "Folder subscribe session finished for" << self->source_.displayName << ":"
                                           << self->relationship_.lastSessionSummary.value_or(QStringLiteral("no changes"));
            self->end();
        });
}

// The last step of a run. After sessionEnded the owner's table no longer holds the session, so
// only the local reference keeps its members valid until this returns.
void FolderSubscribeSession::end(bool declined)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The owner holds the last reference: keep this session alive until the step returns.
    const auto keep = shared_from_this();
    if (const auto owner = owner_.lock())
        owner->sessionEnded(relationship_.sourceKey, declined);
}

} // namespace Tolva
