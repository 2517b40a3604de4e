#pragma once

#include "TolvaCore/Library/Neighbours/LibrarySubscriptions.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "TolvaKernel/Sync/SyncRecordTypes.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {
class LibraryDatabase;
class LibraryHolder;
}

namespace Tolva::Sync {

// The subscriptions kept in the library's sync tables: the relationships of kind subscribe (nearby
// devices and folders alike), the songs each source delivered, and the songs the user removed after a
// source delivered them, which that source must not bring back. Without a database (the library awaits
// a restart after a restore) lookups are empty and changes do nothing. Reads run on the caller's
// thread, writes through the writer given, waited for; a change is never made on the GUI thread; a failed write throws
// the database's error to its caller, a failed read answers as if nothing were stored and is logged.
class Subscriptions final : public LibrarySubscriptions {
public:
    using DatabaseSource = std::function<std::shared_ptr<LibraryDatabase>()>;
    // Runs a write where the database takes its writes, and waits for it; its exception reaches the caller.
    using Writer = std::function<void(const std::function<void()>& write)>;

    // The database of the library `library` holds, while it has one, and its database queue, where its
    // writes run. Found when asked: the library is made after its neighbours.
    static DatabaseSource libraryDatabase(std::shared_ptr<const LibraryHolder> library);
    static Writer libraryWriter(std::shared_ptr<const LibraryHolder> library);
    // Over that library, with both.
    static std::shared_ptr<Subscriptions> ofLibrary(const std::shared_ptr<const LibraryHolder>& library,
                                                    std::shared_ptr<LibrarySubscriptions> folders,
                                                    std::weak_ptr<Multipeer::NearbyEvents> events = {});

    // `folders` records the removals of songs that folder sources delivered, in the key their runs read.
    // Without a writer, writes run on the calling thread. A save or removal is told to `events` (as
    // peerStatusChanged, on the main thread); none: to no one.
    Subscriptions(DatabaseSource database, std::shared_ptr<LibrarySubscriptions> folders, Writer writer = {},
                  std::weak_ptr<Multipeer::NearbyEvents> events = {});

    // The subscription to a nearby device, by its sharing identifier.
    std::optional<SyncRelationshipRecord> relationshipFor(const QString& peerUUID) const;
    std::optional<SyncRelationshipRecord> relationshipWithId(const QString& id) const;
    // Oldest first, folder subscriptions too.
    std::vector<SyncRelationshipRecord> all() const;

    // Made, or made active again with both options off (keeping its identifier, creation and last run);
    // the device's name is refreshed. None without a database. Tells peerStatusChanged.
    std::optional<SyncRelationshipRecord> save(const Multipeer::Peer& peer);
    // The two options of the stored row, nothing else of it.
    void setOptions(const QString& id, bool mirrorDeletions, bool preferHigherQuality);
    // The end of a run: only the last run's time and summary change, so options set meanwhile stay.
    void recordSession(const QString& id, const QDateTime& at, const std::optional<QString>& summary);
    // Removes the relationship; its delivery and removal rows stay. Tells peerStatusChanged.
    void remove(const SyncRelationshipRecord& relationship);

    // The songs the source delivered that are still its own: not orphaned, never edited here, and
    // delivered by no other source. In the order of its deliveries.
    QStringList deliveredSongIDs(const SyncRelationshipRecord& relationship) const;
    std::vector<SyncExclusionRecord> exclusions(const QString& sourceKey) const;
    // The removed song may come again at the source's next run.
    void readmit(const SyncExclusionRecord& exclusion);

    // The keys of the source's removed songs, its deliveries (song identifier → orphaned) and the local
    // edit times: what a run plans with. Empty parts without a database or when a read fails.
    struct PlanRecords {
        QSet<QString> exclusions;
        QHash<QString, bool> provenance;
        QHash<QString, QDateTime> localEditTimes;
    };
    PlanRecords planRecords(const QString& sourceKey) const;
    void markOrphaned(const QStringList& songIDs, const QString& sourceKey, const QDateTime& at);

    // For the library's delete: one delivery per song and live subscription that delivered it.
    std::vector<SubscribedDelivery> subscribedDeliveries(const SongList& songs) override;
    QStringList sourceDisplayNames(const std::vector<SubscribedDelivery>& deliveries) override;
    void recordExclusion(const std::vector<SubscribedDelivery>& deliveries) override;

    // The key a removal of this song is recorded under for a nearby device.
    static QString exclusionKey(const Song& song);

private:
    std::shared_ptr<LibraryDatabase> database() const;
    void changeStored(const QString& id, const std::function<void(SyncRelationshipRecord&)>& change);
    template <class Read, class Value> Value reading(const char* what, Value empty, Read read) const;

    void write(const std::function<void()>& work) const;

    DatabaseSource database_;
    std::shared_ptr<LibrarySubscriptions> folders_;
    Writer writer_;
    std::weak_ptr<Multipeer::NearbyEvents> events_;
};

} // namespace Tolva::Sync
