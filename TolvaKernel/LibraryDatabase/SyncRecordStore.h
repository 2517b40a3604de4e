#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/Sync/SyncRecordTypes.h"

#include "VeskKitCore/Error.h"

#include <QHash>
#include <QStringList>

#include <vector>

namespace Tolva {

enum class RelationshipStoreErrorCode { peerSyncAlreadyExists };
using RelationshipStoreError = VeskKitCore::ErrorOf<RelationshipStoreErrorCode>;

// Rows of the five sync tables. Each operation is one read or one write transaction on the caller's
// thread; database errors pass to the caller unchanged. A save updates the row of the record's key,
// else inserts it, so that constraint errors reach the caller. Lists come in the database's order
// unless said.
class SyncRecordStore {
public:
    explicit SyncRecordStore(DatabaseAccess& access) : access_(access) {}

    // Throws RelationshipStoreError when it is a two-way peer relationship and another one is stored.
    void saveRelationship(const SyncRelationshipRecord& relationship);
    std::optional<SyncRelationshipRecord> relationship(const QString& id) const;
    std::optional<SyncRelationshipRecord> relationship(SyncRelationshipKind kind, SyncRelationshipRecord::SourceKind sourceKind,
                                                       const QString& sourceKey) const;
    // Oldest first.
    std::vector<SyncRelationshipRecord> allRelationships() const;
    // True when a row went; the other tables' rows of the source stay.
    bool deleteRelationship(const QString& id);

    // Delivered now (again): the orphan time goes. An empty list opens no transaction.
    void recordProvenance(const QStringList& songIDs, const QString& sourceKey, const QDateTime& deliveredAt);
    // The number of rows of that source marked; an empty list answers 0 without a transaction.
    int markOrphaned(const QStringList& songIDs, const QString& sourceKey, const QDateTime& orphanedAt);
    std::vector<SyncProvenanceRecord> provenanceForSource(const QString& sourceKey) const;
    std::vector<SyncProvenanceRecord> provenanceForSong(const QString& songID) const;
    // Song identifier → the source of a subscription that delivered it and still offers it, for those
    // of the songs that have one; one read.
    QHash<QString, QString> deliveringSubscriptions(const QStringList& songIDs) const;

    void addExclusion(const SyncExclusionRecord& exclusion);
    void removeExclusion(const QString& fuzzyKey, const QString& sourceKey);
    std::vector<SyncExclusionRecord> exclusions(const QString& sourceKey) const;

    // Saved unacknowledged, whatever it was before.
    void recordDeletion(const QString& fuzzyKey, const QString& sourceKey, const QDateTime& deletedAt);
    std::vector<SyncDeletionRecord> pendingDeletions(const QString& sourceKey) const;
    // An empty list opens no transaction.
    void clearDeletions(const QStringList& fuzzyKeys, const QString& sourceKey);
    void clearDeletion(const QString& fuzzyKey, const QString& sourceKey) { clearDeletions({fuzzyKey}, sourceKey); }

    std::optional<SyncCounterBaselineRecord> counterBaseline(const QString& songID, const QString& sourceKey) const;
    std::vector<SyncCounterBaselineRecord> counterBaselines(const QString& sourceKey) const;
    // An empty list opens no transaction.
    void saveCounterBaselines(const std::vector<SyncCounterBaselineRecord>& baselines);

private:
    DatabaseAccess& access_;
};

} // namespace Tolva
