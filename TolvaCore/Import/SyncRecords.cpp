/*
 * Translates between the text-based rows of this interface and the typed records of the database's
 * sync store. Deliveries, deletions and relationships are kept per source key. Unknown kind or
 * source words make a lookup return none but make a save throw, so a bad word is never written.
 * Deletions are matched by the text that fuzzyKey builds, which the importer compares with
 * exclusionKeys.
 */
#include "TolvaCore/Import/SyncRecords.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabaseError.h"
#include "TolvaKernel/Sync/StringNormalization.h"

#include "VeskKitCore/Clock.h"

#include <cmath>

namespace Tolva::SyncRecords {

namespace {

using Record = SyncRelationshipRecord;

// Unwraps a parsed word or throws invalidArgument; `raw` is only there to show the rejected text
// in the message.
template <class Value>
Value known(const std::optional<Value>& value, const QString& raw)
{
    if (!value)
        throw LibraryDatabaseError(LibraryDatabaseErrorCode::invalidArgument, QStringLiteral("saveRelationship"),
                                   QStringLiteral("\"%1\" names no kind or state of relationship").arg(raw));
    return *value;
}

Relationship relationshipOf(const Record& record)
{
    return Relationship{record.id,           rawValue(record.kind),    rawValue(record.sourceKind),
                        record.sourceKey,    record.displayName,       rawValue(record.state),
                        record.mirrorDeletions, record.createdAt,      record.lastSessionAt,
                        record.lastSessionSummary};
}

} // namespace

// Both sides of a comparison must be built here, since the keys are compared as whole strings.
// Changing the order, the rounding or the normalising would stop stored deletions from matching. A
// duration of 215.6 and track 3 end the key with 216 and 3, and a duration that is not finite
// counts as 0.
QString fuzzyKey(const std::optional<QString>& title, const std::optional<QString>& artist,
                 const std::optional<QString>& album, double duration, int trackNumber)
{
    // The separator keeps neighbouring fields apart: without it, title "ab" with artist "c" would
    // give the same text as "a" with "bc".
    const QChar separator(0x1F);
    return StringNormalization::normalize(title) + separator + StringNormalization::normalize(artist) + separator
        + StringNormalization::normalize(album) + separator
        + QString::number(static_cast<qint64>(std::llround(std::isfinite(duration) ? duration : 0.0))) + separator
        + QString::number(trackNumber);
}

QStringList exclusionKeys(const LibraryDatabase& database, const QString& sourceKey)
{
    QStringList keys;
    for (const SyncExclusionRecord& exclusion : database.syncRecords().exclusions(sourceKey))
        keys.append(exclusion.fuzzyKey);
    return keys;
}

// The key should come from fuzzyKey, or no delivery will match it. Title and artist are stored
// beside it but play no part in exclusionKeys. The time is taken from the shared clock, not from
// the caller.
void recordExclusion(LibraryDatabase& database, const QString& sourceKey, const QString& fuzzyKey,
                     const std::optional<QString>& title, const std::optional<QString>& artist)
{
    database.syncRecords().addExclusion({sourceKey, fuzzyKey, title, artist, VeskKitCore::Clock::current().now()});
}

void recordProvenance(LibraryDatabase& database, const QString& sourceKey, const QStringList& songIDs,
                      const QDateTime& date)
{
    database.syncRecords().recordProvenance(songIDs, sourceKey, date);
}

std::vector<Provenance> provenance(const LibraryDatabase& database, const QString& sourceKey)
{
    std::vector<Provenance> rows;
    for (const SyncProvenanceRecord& record : database.syncRecords().provenanceForSource(sourceKey))
        rows.push_back({record.songID, record.orphanedAt.has_value()});
    return rows;
}

QHash<QString, QString> deliveringSources(const LibraryDatabase& database, const QStringList& songIDs)
{
    return database.syncRecords().deliveringSubscriptions(songIDs);
}

void markOrphaned(LibraryDatabase& database, const QStringList& songIDs, const QString& sourceKey, const QDateTime& date)
{
    database.syncRecords().markOrphaned(songIDs, sourceKey, date);
}

std::optional<Relationship> relationship(const LibraryDatabase& database, const QString& kind,
                                         const QString& sourceKind, const QString& sourceKey)
{
    const auto parsedKind = syncRelationshipKind(kind);
    // The parameter has the same name as the parsing function and hides it, hence the full
    // qualification.
    const auto parsedSource = Tolva::sourceKind(sourceKind);
    if (!parsedKind || !parsedSource)
        return std::nullopt;
    const auto found = database.syncRecords().relationship(*parsedKind, *parsedSource, sourceKey);
    return found ? std::optional(relationshipOf(*found)) : std::nullopt;
}

std::vector<Relationship> allRelationships(const LibraryDatabase& database)
{
    std::vector<Relationship> rows;
    for (const Record& record : database.syncRecords().allRelationships())
        rows.push_back(relationshipOf(record));
    return rows;
}

void saveRelationship(LibraryDatabase& database, const Relationship& row)
{
    // One relationship per source and kind: a stored one keeps its identifier, its creation and the
    // choices this form does not carry.
    const Record::SourceKind source = known(Tolva::sourceKind(row.sourceKind), row.sourceKind);
    // Source and kind are parsed first because they are needed to look for a stored relationship.
    const SyncRelationshipKind kind = known(syncRelationshipKind(row.kind), row.kind);
    Record fresh;
    fresh.id = row.id;
    fresh.kind = kind;
    fresh.sourceKind = source;
    fresh.sourceKey = row.sourceKey;
    // A row without a valid creation date gets the current time, which matters only if no stored
    // record is found.
    fresh.createdAt = row.createdAt.isValid() ? row.createdAt : VeskKitCore::Clock::current().now();
    // A stored record wins over the fresh one. If the store has identifier "a" and the row says
    // "b", the save goes out under "a" with its old creation date.
    Record record = database.syncRecords().relationship(kind, source, row.sourceKey).value_or(std::move(fresh));
    record.displayName = row.displayName;
    // The state is checked after the lookup but before the save, so an unknown state throws with
    // nothing written.
    record.state = known(relationshipState(row.state), row.state);
    record.mirrorDeletions = row.mirrorDeletions;
    record.lastSessionAt = row.lastSessionAt;
    record.lastSessionSummary = row.lastSessionSummary;
    database.syncRecords().saveRelationship(record);
}

void deleteRelationship(LibraryDatabase& database, const QString& id)
{
    database.syncRecords().deleteRelationship(id);
}

QHash<QString, QDateTime> latestFieldVersionDates(const LibraryDatabase& database)
{
    return database.fieldVersions().latestFieldVersionDates();
}

} // namespace Tolva::SyncRecords
