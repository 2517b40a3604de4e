#include "TolvaCore/Import/FolderSubscribeSession.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaCore/Import/ImportQueues.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/Logging.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHash>
#include <QUuid>

namespace Tolva {

namespace {

// Main thread only.
struct Registry {
    QHash<QString, std::shared_ptr<FolderSubscribeSession>> running;
    QHash<QString, QDateTime> lastAttemptAt;
    std::shared_ptr<FolderSourceDownloader> downloader;
    std::shared_ptr<SubscribePreviewing> previewing;
    bool started = false;
};

Registry& registry()
{
    static Registry made;
    return made;
}

void debugLine(const QString& line)
{
    static const VeskKitCore::Logging logging = [] {
        VeskKitCore::Logging made;
        made.setLoggingName(QStringLiteral("FolderSubscribeSession"));
        return made;
    }();
    logging.log(line);
}

std::shared_ptr<LibraryDatabase> availableDatabase()
{
    const std::shared_ptr<Library> library = Library::sharedPointer();
    return library ? library->context().database() : nullptr;
}

void postPeerStatus()
{
    VeskKitCore::NotificationCenter::defaultCenter().post(QStringLiteral("Peer status has been updated."));
}

} // namespace

void FolderSubscribeSession::install(std::shared_ptr<FolderSourceDownloader> downloader,
                                     std::shared_ptr<SubscribePreviewing> previewing)
{
    registry().downloader = std::move(downloader);
    registry().previewing = std::move(previewing);
}

FolderSubscribeSession::FolderSubscribeSession(SyncRecords::Relationship relationship, FolderSource source,
                                               bool persistOnCommit, bool userInitiated)
    : relationship_(std::move(relationship)), source_(std::move(source)), persistOnCommit_(persistOnCommit),
      userInitiated_(userInitiated)
{
}

bool FolderSubscribeSession::isRunning(const QString& sourceKey)
{
    return registry().running.contains(sourceKey);
}

void FolderSubscribeSession::subscribe(const FolderSource& source)
{
    const std::shared_ptr<LibraryDatabase> database = availableDatabase();
    if (!database)
        return;
    std::optional<SyncRecords::Relationship> relationship;
    try {
        relationship = SyncRecords::relationship(*database, QStringLiteral("subscribe"), QStringLiteral("folder"), source.sourceKey());
    } catch (const std::exception&) {
    }
    if (!relationship) {
        relationship = SyncRecords::Relationship{};
        relationship->id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        relationship->sourceKey = source.sourceKey();
        relationship->createdAt = QDateTime::currentDateTimeUtc();
    }
    relationship->displayName = source.displayName;
    relationship->state = QStringLiteral("active");
    start(*relationship, source, true, true);
}

void FolderSubscribeSession::start(const SyncRecords::Relationship& relationship, const FolderSource& source,
                                   bool persistOnCommit, bool userInitiated)
{
    VeskKitCore::onMainQueue([relationship, source, persistOnCommit, userInitiated] {
        if (registry().running.contains(relationship.sourceKey))
            return;
        auto session = std::make_shared<FolderSubscribeSession>(relationship, source, persistOnCommit, userInitiated);
        registry().running.insert(relationship.sourceKey, session);
        session->run();
    });
}

void FolderSubscribeSession::startIfNeeded()
{
    if (registry().started)
        return;
    registry().started = true;
    VeskKitCore::onMainQueue([] { startDueSessions(); });
}

void FolderSubscribeSession::startDueSessions()
{
    const std::shared_ptr<LibraryDatabase> database = availableDatabase();
    if (!database)
        return;
    std::vector<SyncRecords::Relationship> relationships;
    try {
        relationships = SyncRecords::allRelationships(*database);
    } catch (const std::exception&) {
        return;
    }
    const std::vector<FolderSource> sources = FolderSourceStore::all();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const SyncRecords::Relationship& relationship : relationships) {
        if (relationship.kind != QStringLiteral("subscribe") || relationship.sourceKind != QStringLiteral("folder")
            || relationship.state != QStringLiteral("active"))
            continue;
        const auto source = std::find_if(sources.begin(), sources.end(),
                                         [&](const FolderSource& candidate) { return candidate.sourceKey() == relationship.sourceKey; });
        if (source == sources.end())
            continue;
        if (relationship.lastSessionAt && relationship.lastSessionAt->secsTo(now) < dueIntervalSeconds)
            continue;
        const auto attempt = registry().lastAttemptAt.constFind(relationship.sourceKey);
        if (attempt != registry().lastAttemptAt.constEnd() && attempt.value().secsTo(now) < dueIntervalSeconds)
            continue;
        start(relationship, *source, false, false);
    }
}

void FolderSubscribeSession::run()
{
    debugLine(QStringLiteral("Folder subscribe session starting for ") + source_.displayName);
    std::weak_ptr<FolderSubscribeSession> weak = weak_from_this();
    ImportQueues::background().async([weak] {
        if (const auto self = weak.lock())
            self->scanFolder();
    });
}

void FolderSubscribeSession::scanFolder()
{
    std::weak_ptr<FolderSubscribeSession> weak = weak_from_this();
    const std::optional<QString> folder = source_.resolvedPath();
    if (!folder) {
        debugLine(QStringLiteral("Folder source ") + source_.displayName + QStringLiteral(" is unreachable"));
        VeskKitCore::onMainQueue([weak] {
            const auto self = weak.lock();
            if (!self)
                return;
            if (self->userInitiated_ && registry().previewing)
                registry().previewing->showUnreachable(self->source_.displayName);
            self->end();
        });
        return;
    }
    const AudioFiles::Listing listing = AudioFiles::audioFilesIn(*folder, true);
    std::vector<FolderSubscribePlan::FolderFile> files;
    files.reserve(listing.files.size());
    for (const QString& path : listing.files)
        files.push_back(FolderSubscribePlan::FolderFile::of(path));

    QHash<QString, bool> provenance;
    QHash<QString, QDateTime> localEdits;
    QHash<QString, qint64> librarySizes;
    const std::shared_ptr<Library> library = Library::sharedPointer();
    const std::shared_ptr<LibraryDatabase> database = library ? library->context().database() : nullptr;
    if (database) {
        try {
            for (const SyncRecords::Provenance& row : SyncRecords::provenance(*database, relationship_.sourceKey))
                provenance.insert(row.songID, row.orphaned);
        } catch (const std::exception&) {
            provenance.clear();
        }
        try {
            localEdits = SyncRecords::latestFieldVersionDates(*database);
        } catch (const std::exception&) {
        }
        for (auto entry = provenance.begin(); entry != provenance.end(); ++entry) {
            if (const SongPtr song = library->lookups().songForId(entry.key())) {
                if (const std::optional<qint64> size = song->fileSize())
                    librarySizes.insert(entry.key(), *size);
            }
        }
    }
    const FolderSubscribePlan::Plan plan = FolderSubscribePlan::make(files, listing.complete, relationship_.lastSessionAt,
                                                                     relationship_.mirrorDeletions, provenance, localEdits, librarySizes);
    VeskKitCore::onMainQueue([weak, plan] {
        if (const auto self = weak.lock())
            self->preview(plan);
    });
}

void FolderSubscribeSession::preview(const FolderSubscribePlan::Plan& plan)
{
    const bool firstSession = !relationship_.lastSessionAt;
    if (plan.isEmpty()) {
        finish();
        return;
    }
    if (!FolderSubscribePlan::needsPreview(plan, firstSession)) {
        commit(plan);
        return;
    }
    if (!registry().previewing) {
        cancel();
        return;
    }
    std::weak_ptr<FolderSubscribeSession> weak = weak_from_this();
    registry().previewing->preview(source_.displayName, static_cast<int>(plan.adds.size()),
                                   static_cast<int>(plan.deletions.size()), [weak, plan](bool confirmed) {
                                       const auto self = weak.lock();
                                       if (!self)
                                           return;
                                       if (confirmed)
                                           self->commit(plan);
                                       else
                                           self->cancel();
                                   });
}

void FolderSubscribeSession::cancel()
{
    registry().lastAttemptAt.insert(relationship_.sourceKey, QDateTime::currentDateTimeUtc());
    end();
}

void FolderSubscribeSession::commit(const FolderSubscribePlan::Plan& plan)
{
    const std::shared_ptr<Library> library = Library::sharedPointer();
    const std::shared_ptr<LibraryDatabase> database = library ? library->context().database() : nullptr;
    if (persistOnCommit_) {
        if (database) {
            try {
                SyncRecords::saveRelationship(*database, relationship_);
            } catch (const std::exception& error) {
                debugLine(QStringLiteral("Failed to save folder subscription: ") + QString::fromUtf8(error.what()));
                end();
                return;
            }
        }
        postPeerStatus();
    }
    if (!plan.kept.isEmpty() && database) {
        try {
            SyncRecords::markOrphaned(*database, plan.kept, relationship_.sourceKey, QDateTime::currentDateTimeUtc());
        } catch (const std::exception&) {
        }
    }
    if (!plan.deletions.isEmpty() && library) {
        SongList songs;
        for (const QString& id : plan.deletions) {
            if (SongPtr song = library->lookups().songForId(id))
                songs.push_back(song);
        }
        deletedCount_ = static_cast<int>(songs.size());
        library->mutations().deleteWithoutConfirmation(songs);
    }
    if (!plan.adds.isEmpty() && registry().downloader) {
        pulledCount_ = static_cast<int>(plan.adds.size());
        std::weak_ptr<FolderSubscribeSession> weak = weak_from_this();
        registry().downloader->pull(plan.adds, source_, [weak] {
            if (const auto self = weak.lock())
                self->finish();
        });
        return;
    }
    finish();
}

void FolderSubscribeSession::finish()
{
    QStringList lines;
    if (pulledCount_ >= 1)
        lines << VeskKitCore::localizedString(QStringLiteral("Subscribe.Summary.Adds"), QStringLiteral("Multipeer")).arg(pulledCount_);
    if (deletedCount_ > 0)
        lines << VeskKitCore::localizedString(QStringLiteral("Subscribe.Summary.Deletions"), QStringLiteral("Multipeer")).arg(deletedCount_);
    relationship_.lastSessionAt = QDateTime::currentDateTimeUtc();
    relationship_.lastSessionSummary = lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(QStringLiteral(", ")));
    if (const std::shared_ptr<LibraryDatabase> database = availableDatabase()) {
        try {
            SyncRecords::saveRelationship(*database, relationship_);
        } catch (const std::exception&) {
        }
    }
    debugLine(QStringLiteral("Folder subscribe session finished for ") + source_.displayName + QStringLiteral(": ")
              + relationship_.lastSessionSummary.value_or(QStringLiteral("no changes")));
    end();
}

void FolderSubscribeSession::end()
{
    // The registry holds the last reference: keep this session alive until the step returns.
    const auto keep = shared_from_this();
    registry().running.remove(relationship_.sourceKey);
    postPeerStatus();
}

} // namespace Tolva
