/*
 * Reads and writes the rows that tie the library to its sync sources, through the DatabaseAccess
 * the store is given. Relationships are coded by hand, with a column list, a row decoder and a
 * binder that must agree on order; the other tables are read through RecordColumns and saved
 * through RecordUpsert. Provenance, exclusions, deletions and counter baselines hang on a source
 * key, which is all that links them to a relationship. The store keeps no rows in memory, so one
 * call affects another only through what is stored.
 */
#include "TolvaKernel/LibraryDatabase/SyncRecordStore.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabaseError.h"
#include "TolvaKernel/LibraryDatabase/RecordColumns.h"
#include "TolvaKernel/LibraryDatabase/RecordUpsert.h"

namespace Tolva {

namespace {

using Relationship = SyncRelationshipRecord;

// The order counts in several places: relationshipRow reads by position from 0, bindRelationship
// binds by position from 1, and the VALUES list of the insert follows it. sync_baseline, for
// example, is column 11 when read and parameter 12 when bound. A new column has to be added in all
// of these and in the UPDATE of saveRelationship.
constexpr const char* relationshipColumns =
    "id, kind, source_kind, source_key, display_name, state, mirror_deletions, prefer_higher_quality, optimize_storage, "
    "scope_playlist_ids, scoped_deletion_default, sync_baseline, created_at, last_session_at, last_session_summary";

// Unwraps an enum parsed from stored text. A text that the parser does not know comes in as
// nullopt and is thrown with its column and raw value, so it is reported instead of being read as
// some default.
template <class Value>
Value known(std::optional<Value> value, const char* column, const QString& raw)
{
    if (!value)
        throw LibraryDatabaseError(LibraryDatabaseErrorCode::decodingFailed, QStringLiteral("syncRelationship"),
                                   QStringLiteral("%1 holds the unknown value \"%2\"").arg(QLatin1String(column), raw));
    return *value;
}

// Decodes the row the statement stands on, so executeStep must have answered true just before.
// Columns are taken by position, hence the statement has to select relationshipColumns and not *.
Relationship relationshipRow(const SQLite::Statement& row)
{
    // The three enum texts are kept in locals because each is used twice: once to be parsed, once
    // as the raw value in the error that known() throws.
    const QString kind = RowCoding::requiredText(row, 1, "kind");
    const QString source = RowCoding::requiredText(row, 2, "source_kind");
    const QString state = RowCoding::requiredText(row, 5, "state");
    std::optional<QByteArray> baseline;
    // NULL stays apart from an empty blob: NULL leaves the optional without a value, a blob of 0
    // bytes gives an empty array inside it.
    if (!row.isColumnNull(11)) {
        const SQLite::Column blob = row.getColumn(11);
        // This constructor copies the bytes, which is needed because SQLite's blob pointer does
        // not outlast the next step or the statement.
        baseline = QByteArray(static_cast<const char*>(blob.getBlob()), blob.getBytes());
    }
    return Relationship{
        .id = RowCoding::requiredText(row, 0, "id"),
        .kind = known(syncRelationshipKind(kind), "kind", kind),
        .sourceKind = known(sourceKind(source), "source_kind", source),
        .sourceKey = RowCoding::requiredText(row, 3, "source_key"),
        .displayName = RowCoding::requiredText(row, 4, "display_name"),
        .state = known(relationshipState(state), "state", state),
        .mirrorDeletions = RowCoding::requiredBool(row, 6, "mirror_deletions"),
        .preferHigherQuality = RowCoding::requiredBool(row, 7, "prefer_higher_quality"),
        .optimizeStorage = RowCoding::requiredBool(row, 8, "optimize_storage"),
        .scopePlaylistIDs = RowCoding::optionalText(row, 9),
        .scopedDeletionDefault = RowCoding::optionalText(row, 10),
        .syncBaseline = std::move(baseline),
        .createdAt = RowCoding::requiredDate(row, 12, "created_at"),
        .lastSessionAt = RowCoding::optionalDate(row, 13, "last_session_at"),
        .lastSessionSummary = RowCoding::optionalText(row, 14),
    };
}

// Steps the statement to its end. An exception from one row leaves the loop, so a single
// undecodable row fails the whole list instead of being skipped.
std::vector<Relationship> relationshipRows(SQLite::Statement& statement)
{
    std::vector<Relationship> rows;
    while (statement.executeStep())
        rows.push_back(relationshipRow(statement));
    return rows;
}

// Binds every column in relationshipColumns' order, from parameter 1.
void bindRelationship(SQLite::Statement& statement, const Relationship& relationship)
{
    RowCoding::bind(statement, 1, relationship.id);
    RowCoding::bind(statement, 2, rawValue(relationship.kind));
    RowCoding::bind(statement, 3, rawValue(relationship.sourceKind));
    RowCoding::bind(statement, 4, relationship.sourceKey);
    RowCoding::bind(statement, 5, relationship.displayName);
    RowCoding::bind(statement, 6, rawValue(relationship.state));
    RowCoding::bind(statement, 7, relationship.mirrorDeletions);
    RowCoding::bind(statement, 8, relationship.preferHigherQuality);
    RowCoding::bind(statement, 9, relationship.optimizeStorage);
    RowCoding::bind(statement, 10, relationship.scopePlaylistIDs);
    RowCoding::bind(statement, 11, relationship.scopedDeletionDefault);
    // The baseline is bound directly as a blob. Without one, bind(12) stores NULL, which also
    // replaces a baseline stored earlier and is read back as none.
    if (relationship.syncBaseline)
        statement.bind(12, relationship.syncBaseline->constData(), static_cast<int>(relationship.syncBaseline->size()));
    else
        statement.bind(12);
    RowCoding::bind(statement, 13, relationship.createdAt);
    RowCoding::bind(statement, 14, relationship.lastSessionAt);
    RowCoding::bind(statement, 15, relationship.lastSessionSummary);
}

// "key = ?1 AND …" for a statement whose parameters are a source key and a list of values after it.
std::string inList(const char* column, qsizetype count)
{
    // Numbering starts at 2 because ?1 is the source key: three values for fuzzy_key give
    // "fuzzy_key IN (?2, ?3, ?4)". Only placeholders are written here; the caller binds the values
    // in the same order.
    std::string placeholders;
    for (qsizetype index = 0; index < count; ++index)
        placeholders += (index ? ", ?" : "?") + std::to_string(index + 2);
    return std::string(column) + " IN (" + placeholders + ")";
}

// Reads the rows of one source from the table that Record names. The source key is bound, but
// extraCondition is joined to the SQL as it stands, so it must be fixed text that begins with a
// space, such as " AND acked = 0".
template <class Record>
std::vector<Record> recordsOfSource(const DatabaseAccess& access, const char* operation, const QString& sourceKey,
                                    const char* extraCondition = "")
{
    return CatalogueQuery::read(access, operation, [&](SQLite::Database& db) {
        auto statement = CatalogueQuery::prepared(
            db, std::string("SELECT * FROM ") + Record::tableName + " WHERE source_key = ?" + extraCondition, sourceKey);
        return RecordColumns::decodeAll<Record>(statement);
    });
}

} // namespace

void SyncRecordStore::saveRelationship(const SyncRelationshipRecord& relationship)
{
    access_.write("saveRelationship", [&](SQLite::Database& db) {
        // At most one two-way relationship with a peer may be stored. The check runs in the same
        // write transaction as the save, so no other write can come between the look and the
        // insert. Other kinds and sources skip it.
        if (relationship.kind == SyncRelationshipKind::sync && relationship.sourceKind == Relationship::SourceKind::peer) {
            SQLite::Statement existing(db, "SELECT id FROM sync_relationships WHERE kind = 'sync' AND source_kind = 'peer' LIMIT 1");
            // Finding the record's own row is fine, since it is about to be updated; another id
            // throws before anything is written. With peer sync A stored, saving A again goes on
            // and saving B throws.
            if (existing.executeStep() && RowCoding::requiredText(existing, 0, "id") != relationship.id)
                throw RelationshipStoreError(RelationshipStoreErrorCode::peerSyncAlreadyExists,
                                             QStringLiteral("A two-way relationship with another device is stored"));
        }
        // The id is ?1 although it stands last, in the WHERE. Numbered parameters let the update
        // and the insert share bindRelationship.
        SQLite::Statement update(db, "UPDATE sync_relationships SET kind = ?2, source_kind = ?3, source_key = ?4, "
                                     "display_name = ?5, state = ?6, mirror_deletions = ?7, prefer_higher_quality = ?8, "
                                     "optimize_storage = ?9, scope_playlist_ids = ?10, scoped_deletion_default = ?11, "
                                     "sync_baseline = ?12, created_at = ?13, last_session_at = ?14, "
                                     "last_session_summary = ?15 WHERE id = ?1");
        bindRelationship(update, relationship);
        // SQLite counts the rows the WHERE matched even when the new values equal the old ones, so
        // 0 means that no row has this id, and only then does the insert run.
        if (update.exec() > 0)
            return;
        SQLite::Statement insert(db, std::string("INSERT INTO sync_relationships (") + relationshipColumns +
                                         ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
        bindRelationship(insert, relationship);
        insert.exec();
    });
}

// An unknown id gives nullopt, while a row that is there but holds an unknown enum value throws
// from known(). Callers can therefore tell a missing relationship from an unreadable one.
std::optional<SyncRelationshipRecord> SyncRecordStore::relationship(const QString& id) const
{
    return CatalogueQuery::read(access_, "relationship", [&](SQLite::Database& db) -> std::optional<Relationship> {
        auto statement = CatalogueQuery::prepared(
            db, std::string("SELECT ") + relationshipColumns + " FROM sync_relationships WHERE id = ?", id);
        if (!statement.executeStep())
            return std::nullopt;
        return relationshipRow(statement);
    });
}

// Looks a relationship up by what it connects to instead of by its id. All three values must
// match, so the same source key under another kind is not found.
std::optional<SyncRelationshipRecord> SyncRecordStore::relationship(SyncRelationshipKind kind,
                                                                    SyncRelationshipRecord::SourceKind source,
                                                                    const QString& sourceKey) const
{
    return CatalogueQuery::read(access_, "relationshipOfSource", [&](SQLite::Database& db) -> std::optional<Relationship> {
        auto statement = CatalogueQuery::prepared(db,
                                                  std::string("SELECT ") + relationshipColumns +
                                                      " FROM sync_relationships WHERE kind = ? AND source_kind = ? AND source_key = ?",
                                                  rawValue(kind), rawValue(source), sourceKey);
        if (!statement.executeStep())
            return std::nullopt;
        return relationshipRow(statement);
    });
}

std::vector<SyncRelationshipRecord> SyncRecordStore::allRelationships() const
{
    return CatalogueQuery::read(access_, "allRelationships", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, std::string("SELECT ") + relationshipColumns +
                                            " FROM sync_relationships ORDER BY created_at ASC");
        return relationshipRows(statement);
    });
}

// exec answers the number of deleted rows, so an unknown id gives false and no error.
bool SyncRecordStore::deleteRelationship(const QString& id)
{
    return access_.write("deleteRelationship", [&](SQLite::Database& db) {
        return CatalogueQuery::prepared(db, "DELETE FROM sync_relationships WHERE id = ?", id).exec() > 0;
    });
}

void SyncRecordStore::recordProvenance(const QStringList& songIDs, const QString& sourceKey, const QDateTime& deliveredAt)
{
    if (songIDs.isEmpty())
        return;
    access_.write("recordProvenance", [&](SQLite::Database& db) {
        RecordUpsert<SyncProvenanceRecord> upsert(db);
        // The nullopt is the orphan time. Clearing it lets deliveringSubscriptions count the song
        // again, since that query takes only rows whose orphaned_at is NULL.
        for (const QString& songID : songIDs)
            upsert.save({sourceKey, songID, deliveredAt, std::nullopt});
    });
}

// Sums the rows each update matched. A song without a row for this source adds 0, so three songs
// of which one was not delivered by it give 2. Rows already orphaned are matched too: they take
// the new time and are counted.
int SyncRecordStore::markOrphaned(const QStringList& songIDs, const QString& sourceKey, const QDateTime& orphanedAt)
{
    if (songIDs.isEmpty())
        return 0;
    return access_.write("markOrphaned", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "UPDATE sync_provenance SET orphaned_at = ? WHERE source_key = ? AND song_id = ?");
        int changed = 0;
        for (const QString& songID : songIDs) {
            // SQLite refuses to bind on a statement that has been stepped and not reset, so the
            // reset comes before the binds of each round.
            statement.reset();
            RowCoding::bind(statement, 1, orphanedAt);
            RowCoding::bind(statement, 2, sourceKey);
            RowCoding::bind(statement, 3, songID);
            changed += statement.exec();
        }
        return changed;
    });
}

// Orphaned rows are included; a caller that wants only songs still offered has to look at the
// orphan time.
std::vector<SyncProvenanceRecord> SyncRecordStore::provenanceForSource(const QString& sourceKey) const
{
    return recordsOfSource<SyncProvenanceRecord>(access_, "provenanceForSource", sourceKey);
}

std::vector<SyncProvenanceRecord> SyncRecordStore::provenanceForSong(const QString& songID) const
{
    return CatalogueQuery::read(access_, "provenanceForSong", [&](SQLite::Database& db) {
        auto statement = CatalogueQuery::prepared(db, "SELECT * FROM sync_provenance WHERE song_id = ?", songID);
        return RecordColumns::decodeAll<SyncProvenanceRecord>(statement);
    });
}

// Runs one prepared query per song and leaves out songs without a match. The join keeps only
// sources with a stored 'subscribe' relationship, so provenance that outlived a deleted
// relationship, or that came from another kind, does not count. If several subscriptions deliver a
// song, LIMIT 1 takes one of them, with no order set.
QHash<QString, QString> SyncRecordStore::deliveringSubscriptions(const QStringList& songIDs) const
{
    return CatalogueQuery::read(access_, "deliveringSubscriptions", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT p.source_key FROM sync_provenance p JOIN sync_relationships r "
                                        "ON r.source_key = p.source_key AND r.kind = 'subscribe' "
                                        "WHERE p.song_id = ? AND p.orphaned_at IS NULL LIMIT 1");
        QHash<QString, QString> sources;
        for (const QString& songID : songIDs) {
            // The step below stops on a found row, so the statement is still open when the next
            // song's turn comes and must be reset before binding.
            statement.reset();
            RowCoding::bind(statement, 1, songID);
            if (statement.executeStep())
                sources.insert(songID, RowCoding::requiredText(statement, 0, "source_key"));
        }
        return sources;
    });
}

void SyncRecordStore::addExclusion(const SyncExclusionRecord& exclusion)
{
    access_.write("addExclusion", [&](SQLite::Database& db) { RecordUpsert<SyncExclusionRecord>(db).save(exclusion); });
}

// The parameters come as fuzzy key, source key, but are bound in the order of the SQL, source key
// first. Both are QString, so the compiler would not notice a swap. A pair that is not stored
// deletes nothing and raises no error.
void SyncRecordStore::removeExclusion(const QString& fuzzyKey, const QString& sourceKey)
{
    access_.write("removeExclusion", [&](SQLite::Database& db) {
        CatalogueQuery::prepared(db, "DELETE FROM sync_exclusions WHERE source_key = ? AND fuzzy_key = ?", sourceKey, fuzzyKey)
            .exec();
    });
}

std::vector<SyncExclusionRecord> SyncRecordStore::exclusions(const QString& sourceKey) const
{
    return recordsOfSource<SyncExclusionRecord>(access_, "exclusions", sourceKey);
}

void SyncRecordStore::recordDeletion(const QString& fuzzyKey, const QString& sourceKey, const QDateTime& deletedAt)
{
    access_.write("recordDeletion", [&](SQLite::Database& db) {
        // The last value is the acked flag that pendingDeletions filters on, so a deletion
        // recorded again is listed again.
        RecordUpsert<SyncDeletionRecord>(db).save({sourceKey, fuzzyKey, deletedAt, false});
    });
}

std::vector<SyncDeletionRecord> SyncRecordStore::pendingDeletions(const QString& sourceKey) const
{
    return recordsOfSource<SyncDeletionRecord>(access_, "pendingDeletions", sourceKey, " AND acked = 0");
}

// Deletes with a single statement for the whole list, whether the rows are acked or not. Keys that
// have no row for this source are passed over silently.
void SyncRecordStore::clearDeletions(const QStringList& fuzzyKeys, const QString& sourceKey)
{
    if (fuzzyKeys.isEmpty())
        return;
    access_.write("clearDeletions", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "DELETE FROM sync_deletions WHERE source_key = ?1 AND " +
                                            inList("fuzzy_key", fuzzyKeys.size()));
        RowCoding::bind(statement, 1, sourceKey);
        // The offset of 2 matches the numbering of inList: the key at index 0 goes to ?2, after
        // the source key.
        for (qsizetype index = 0; index < fuzzyKeys.size(); ++index)
            RowCoding::bind(statement, static_cast<int>(index) + 2, fuzzyKeys[index]);
        statement.exec();
    });
}

// Gives nullopt when no baseline is stored for this song and source. The SQL takes the source key
// first, the reverse of the parameters.
std::optional<SyncCounterBaselineRecord> SyncRecordStore::counterBaseline(const QString& songID,
                                                                          const QString& sourceKey) const
{
    return CatalogueQuery::read(access_, "counterBaseline", [&](SQLite::Database& db) {
        auto statement = CatalogueQuery::prepared(
            db, "SELECT * FROM sync_counter_baselines WHERE source_key = ? AND song_id = ?", sourceKey, songID);
        return RecordColumns::decodeFirst<SyncCounterBaselineRecord>(statement);
    });
}

std::vector<SyncCounterBaselineRecord> SyncRecordStore::counterBaselines(const QString& sourceKey) const
{
    return recordsOfSource<SyncCounterBaselineRecord>(access_, "counterBaselines", sourceKey);
}

// Each record carries its own source key, so one call may save baselines of several sources, all
// in the same write transaction.
void SyncRecordStore::saveCounterBaselines(const std::vector<SyncCounterBaselineRecord>& baselines)
{
    if (baselines.empty())
        return;
    access_.write("saveCounterBaselines",
                  [&](SQLite::Database& db) { RecordUpsert<SyncCounterBaselineRecord>::saveAll(db, baselines); });
}

} // namespace Tolva
