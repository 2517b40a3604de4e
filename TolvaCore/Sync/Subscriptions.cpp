/*
 * Stores subscriptions and what their sources delivered in the library's sync tables, and answers
 * the questions a run and the library's delete ask about them. Nearly all lookups go through
 * reading(), which turns a missing database or a thrown error into an empty value the caller
 * supplies; save() and changeStored() read directly, so their errors come out. Writes go through
 * write(), which hands the work to the writer or runs it in place, and lets its exception reach
 * the caller. recordExclusion() is the exception: it writes from the background queue and reports
 * failures as a notice.
 */
#include "TolvaCore/Sync/Subscriptions.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Library.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Sync/LibraryManifest.h"
#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace Tolva::Sync {

using Record = SyncRelationshipRecord;

// The closure owns the holder and asks it for the library at each call, so a library opened,
// closed or replaced later is seen without making a new Subscriptions.
Subscriptions::DatabaseSource Subscriptions::libraryDatabase(std::shared_ptr<const LibraryHolder> holder)
{
    return [holder = std::move(holder)]() -> std::shared_ptr<LibraryDatabase> {
        // Held in a local so the library cannot go away between the check and the call on it.
        const std::shared_ptr<Library> library = holder->library();
        return library ? library->database() : nullptr;
    };
}

Subscriptions::Writer Subscriptions::libraryWriter(std::shared_ptr<const LibraryHolder> holder)
{
    return [holder = std::move(holder)](const std::function<void()>& work) {
        const std::shared_ptr<Library> library = holder->library();
        // Throwing, not returning, keeps a write that never ran from passing as stored. It can
        // happen even after the caller found a database, when the library closes between the two
        // steps.
        if (!library)
            throw std::runtime_error("the library is not open");
        library->runOnDatabaseQueueAndWait(work);
    };
}

std::shared_ptr<Subscriptions> Subscriptions::ofLibrary(const std::shared_ptr<const LibraryHolder>& library,
                                                       std::shared_ptr<LibrarySubscriptions> folders,
                                                       std::weak_ptr<Multipeer::NearbyEvents> events)
{
    // The holder is copied into both closures, as each needs it for its own lookups, while the
    // other two arguments are handed on.
    return std::make_shared<Subscriptions>(libraryDatabase(library), std::move(folders), libraryWriter(library),
                                           std::move(events));
}

Subscriptions::Subscriptions(DatabaseSource database, std::shared_ptr<LibrarySubscriptions> folders, Writer writer,
                             std::weak_ptr<Multipeer::NearbyEvents> events)
    : database_(std::move(database)), folders_(std::move(folders)), writer_(std::move(writer)), events_(std::move(events))
{ }

void Subscriptions::write(const std::function<void()>& work) const
{
    // An empty std::function throws when called, so having no writer must be tested for here.
    if (writer_)
        writer_(work);
    else
        work();
}

std::shared_ptr<LibraryDatabase> Subscriptions::database() const { return database_ ? database_() : nullptr; }

// Value is deduced from `empty`, which therefore also fixes the return type: callers pass a typed
// empty such as std::optional<Record>(), not std::nullopt. `read` runs before this returns, so its
// lambdas may capture the caller's locals by reference.
template <class Read, class Value> Value Subscriptions::reading(const char* what, Value empty, Read read) const
{
    const std::shared_ptr<LibraryDatabase> db = database();
    // Having no database is an expected state and is not logged, unlike a failed read below.
    if (!db)
        return empty;
    try {
        return read(*db);
    } catch (const std::exception& error) {
        // Read as nothing stored: a run then plans as for a new subscription, which asks the user first.
        qCWarning(Log::sync) << "The subscriptions' records could not be read (" << what << "):" << error.what();
        return empty;
    }
}

std::optional<Record> Subscriptions::relationshipFor(const QString& peerUUID) const
{
    // The lookup names the source kind too, so a folder subscription whose key happened to equal
    // the identifier is not returned.
    return reading("relationship", std::optional<Record>(), [&](const LibraryDatabase& db) {
        return db.syncRecords().relationship(SyncRelationshipKind::subscribe, Record::SourceKind::peer, peerUUID);
    });
}

std::optional<Record> Subscriptions::relationshipWithId(const QString& id) const
{
    return reading("relationship", std::optional<Record>(), [&](const LibraryDatabase& db) {
        std::optional<Record> found = db.syncRecords().relationship(id);
        // Identifiers are looked up across all relationship kinds, so one of another kind is
        // answered as not found.
        return found && found->kind == SyncRelationshipKind::subscribe ? found : std::nullopt;
    });
}

std::vector<Record> Subscriptions::all() const
{
    return reading("all", std::vector<Record>(), [](const LibraryDatabase& db) {
        std::vector<Record> subscriptions = db.syncRecords().allRelationships();
        std::erase_if(subscriptions,
                      [](const Record& record) { return record.kind != SyncRelationshipKind::subscribe; });
        return subscriptions;
    });
}

std::optional<Record> Subscriptions::save(const Multipeer::Peer& peer)
{
    const std::shared_ptr<LibraryDatabase> db = database();
    if (!db)
        return std::nullopt;
    // Read without reading(): a failed read must throw here. Taken as nothing stored, it would
    // lead to a second record with a new identifier for a device that already has one.
    Record record = db->syncRecords()
                        .relationship(SyncRelationshipKind::subscribe, Record::SourceKind::peer, peer.uuid)
                        .value_or([&] {
                            // value_or() takes a finished value, so this runs even when a row was
                            // found; the fresh record and its identifier are then dropped.
                            Record made;
                            made.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                            made.kind = SyncRelationshipKind::subscribe;
                            made.sourceKind = Record::SourceKind::peer;
                            made.sourceKey = peer.uuid;
                            made.createdAt = VeskKitCore::Clock::current().now();
                            return made;
                        }());
    // From here on, found and new records are treated alike. What is not set below, such as the
    // identifier, the creation time and the last run, stays as it was in a found row.
    record.displayName = peer.displayName;
    record.state = Record::State::active;
    record.mirrorDeletions = false;
    record.preferHigherQuality = false;
    write([&] { db->syncRecords().saveRelationship(record); });
    // Reached only when the write did not throw, so listeners that read again find the new row.
    Multipeer::emitOnMain(events_, &Multipeer::NearbyEvents::peerStatusChanged);
    return record;
}

// Reads, changes and saves one row inside a single write. Passing references into the work is
// sound because the writer waits for it. An identifier that is no longer stored ends quietly, with
// no row made. Nothing is emitted here, so setOptions() and recordSession() do not announce their
// changes.
void Subscriptions::changeStored(const QString& id, const std::function<void(Record&)>& change)
{
    const std::shared_ptr<LibraryDatabase> db = database();
    if (!db)
        return;
    // Read again with the write: only the fields changed here move, and a removed subscription stays removed.
    write([&] {
        std::optional<Record> stored = db->syncRecords().relationship(id);
        if (!stored)
            return;
        change(*stored);
        db->syncRecords().saveRelationship(*stored);
    });
}

void Subscriptions::setOptions(const QString& id, bool mirrorDeletions, bool preferHigherQuality)
{
    changeStored(id, [&](Record& stored) {
        stored.mirrorDeletions = mirrorDeletions;
        stored.preferHigherQuality = preferHigherQuality;
    });
}

// The summary is stored as given: none clears the previous run's summary instead of keeping it.
void Subscriptions::recordSession(const QString& id, const QDateTime& at, const std::optional<QString>& summary)
{
    changeStored(id, [&](Record& stored) {
        stored.lastSessionAt = at;
        stored.lastSessionSummary = summary;
    });
}

void Subscriptions::remove(const Record& relationship)
{
    if (const std::shared_ptr<LibraryDatabase> db = database()) {
        // Deleted by identifier alone; the other fields of the passed record may be out of date.
        // The event follows the write, and a failed write skips it.
        write([&] { db->syncRecords().deleteRelationship(relationship.id); });
        Multipeer::emitOnMain(events_, &Multipeer::NearbyEvents::peerStatusChanged);
    }
}

// Filters the source's delivery rows, keeping their order. With S1 delivered by this source alone,
// S2 also delivered by another source, S3 edited here and S4 orphaned, only S1 is returned. An
// error halfway through gives an empty list, not a partial one.
QStringList Subscriptions::deliveredSongIDs(const Record& relationship) const
{
    return reading("delivered songs", QStringList(), [&](const LibraryDatabase& db) {
        // Read once for the whole loop; a song with any entry here counts as edited, whatever its
        // date.
        const QHash<QString, QDateTime> edited = db.fieldVersions().latestFieldVersionDates();
        QStringList delivered;
        for (const SyncProvenanceRecord& row : db.syncRecords().provenanceForSource(relationship.sourceKey)) {
            if (row.orphanedAt || edited.contains(row.songID))
                continue;
            const std::vector<SyncProvenanceRecord> sources = db.syncRecords().provenanceForSong(row.songID);
            // Rows of other sources count even when orphaned, so a song once delivered by two
            // sources is not returned for either.
            const bool shared = std::any_of(sources.begin(), sources.end(), [&](const SyncProvenanceRecord& other) {
                return other.sourceKey != row.sourceKey;
            });
            if (!shared)
                delivered << row.songID;
        }
        return delivered;
    });
}

std::vector<SyncExclusionRecord> Subscriptions::exclusions(const QString& sourceKey) const
{
    return reading("exclusions", std::vector<SyncExclusionRecord>(),
                   [&](const LibraryDatabase& db) { return db.syncRecords().exclusions(sourceKey); });
}

void Subscriptions::readmit(const SyncExclusionRecord& exclusion)
{
    // Both key and source are needed: the same song removed under another source stays excluded
    // there.
    if (const std::shared_ptr<LibraryDatabase> db = database())
        write([&] { db->syncRecords().removeExclusion(exclusion.fuzzyKey, exclusion.sourceKey); });
}

// The three parts are read separately, so one failing read leaves only its own part empty and the
// others filled.
Subscriptions::PlanRecords Subscriptions::planRecords(const QString& sourceKey) const
{
    PlanRecords records;
    for (const SyncExclusionRecord& exclusion : exclusions(sourceKey))
        records.exclusions.insert(exclusion.fuzzyKey);
    records.provenance = reading("provenance", QHash<QString, bool>(), [&](const LibraryDatabase& db) {
        QHash<QString, bool> rows;
        // The value tells whether the row is orphaned: a row without an orphan date gives false,
        // one with a date gives true. Orphaned rows are kept in the map, not left out.
        for (const SyncProvenanceRecord& row : db.syncRecords().provenanceForSource(sourceKey))
            rows.insert(row.songID, row.orphanedAt.has_value());
        return rows;
    });
    records.localEditTimes = reading("edit times", QHash<QString, QDateTime>(), [](const LibraryDatabase& db) {
        return db.fieldVersions().latestFieldVersionDates();
    });
    return records;
}

void Subscriptions::markOrphaned(const QStringList& songIDs, const QString& sourceKey, const QDateTime& at)
{
    if (const std::shared_ptr<LibraryDatabase> db = database())
        write([&] { db->syncRecords().markOrphaned(songIDs, sourceKey, at); });
}

// Delivery rows outlive their subscription, so they are matched against the sources still
// subscribed to. A song delivered by A, B and C, with the subscription to C removed, gives two
// entries, one for A and one for B.
std::vector<SubscribedDelivery> Subscriptions::subscribedDeliveries(const SongList& songs)
{
    QSet<QString> sources;
    for (const Record& subscription : all())
        sources.insert(subscription.sourceKey);
    // Saves a database lookup per song when nothing is subscribed to.
    if (sources.isEmpty())
        return {};
    return reading("deliveries", std::vector<SubscribedDelivery>(), [&](const LibraryDatabase& db) {
        std::vector<SubscribedDelivery> deliveries;
        for (const SongPtr& song : songs) {
            for (const SyncProvenanceRecord& row : db.syncRecords().provenanceForSong(song->identifier())) {
                if (!row.orphanedAt && sources.contains(row.sourceKey))
                    deliveries.push_back({song, row.sourceKey});
            }
        }
        return deliveries;
    });
}

// Walks the subscriptions, not the deliveries, so a source is named once however many songs it
// delivered, in the order of all(). A delivery whose subscription has since been removed adds no
// name.
QStringList Subscriptions::sourceDisplayNames(const std::vector<SubscribedDelivery>& deliveries)
{
    QSet<QString> keys;
    for (const SubscribedDelivery& delivery : deliveries)
        keys.insert(delivery.sourceKey);
    QStringList names;
    for (const Record& subscription : all()) {
        if (keys.contains(subscription.sourceKey))
            names << subscription.displayName;
    }
    return names;
}

QString Subscriptions::exclusionKey(const Song& song)
{
    // Goes through the song's manifest entry, so a local song's key is built from the same form in
    // which a manifest describes songs.
    return SongFuzzyIdentity::fromEntry(SongManifestEntry::fromSong(song)).fuzzyKey();
}

// Splits the deliveries by source kind. Those of folder subscriptions go to folders_ at once, on
// the calling thread; the rest become exclusion rows written in the background.
void Subscriptions::recordExclusion(const std::vector<SubscribedDelivery>& deliveries)
{
    QSet<QString> folderSources;
    for (const Record& subscription : all()) {
        if (subscription.sourceKind == Record::SourceKind::folder)
            folderSources.insert(subscription.sourceKey);
    }
    std::vector<SubscribedDelivery> fromFolders;
    std::vector<SyncExclusionRecord> exclusions;
    // One time for the whole batch, so songs removed together carry the same date.
    const QDateTime now = VeskKitCore::Clock::current().now();
    for (const SubscribedDelivery& delivery : deliveries) {
        if (folderSources.contains(delivery.sourceKey)) {
            fromFolders.push_back(delivery);
            continue;
        }
        const Song& song = *delivery.song;
        // Key, title and artist are taken now, while the caller's songs are at hand; the
        // background work then needs no Song. The artist name stands in when there is no album
        // artist.
        exclusions.push_back({delivery.sourceKey, exclusionKey(song), song.title(),
                              song.albumArtistName() ? song.albumArtistName() : song.artistName(), now});
    }
    if (folders_ && !fromFolders.empty())
        folders_->recordExclusion(fromFolders);
    if (exclusions.empty())
        return;
    // The user's delete goes on meanwhile; the next run reads the rows after they are written.
    VeskKitCore::inBackground([database = database_, writer = writer_, exclusions = std::move(exclusions)] {
        // The work holds copies of the database source and the writer, not `this`, so it may
        // outlast the Subscriptions object.
        const std::shared_ptr<LibraryDatabase> db = database ? database() : nullptr;
        QStringList failed;
        for (const SyncExclusionRecord& exclusion : exclusions) {
            // Caught per song, so one failed row does not keep the others from being written.
            // Without a database the throw below puts each song on the failed list.
            try {
                if (!db)
                    throw std::runtime_error("the library database is not open");
                const auto add = [&] { db->syncRecords().addExclusion(exclusion); };
                if (writer)
                    writer(add);
                else
                    add();
            } catch (const std::exception& error) {
                qCWarning(Log::sync) << "The removal of a subscribed song could not be noted:" << error.what();
                failed << exclusion.title.value_or(exclusion.fuzzyKey);
            }
        }
        // One notice covers the batch: two failures titled A and B are shown as "A, B". A song
        // without a title is listed by its key.
        if (!failed.isEmpty())
            Notices::post(
                {Notice::Kind::writeFailed,
                 VeskKitCore::localizedString(QStringLiteral("Subscribe.ExclusionFailed"), QStringLiteral("Multipeer")),
                 failed.join(QStringLiteral(", "))});
    });
}

} // namespace Tolva::Sync
