#include "TolvaCore/Import/SyncRecords.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/StoredDate.h"
#include "TolvaKernel/Sync/StringNormalization.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>

namespace Tolva::SyncRecords {

namespace {

void bindText(SQLite::Statement& statement, int index, const QString& text)
{
    statement.bind(index, text.toStdString());
}

void bindText(SQLite::Statement& statement, int index, const std::optional<QString>& text)
{
    if (text)
        bindText(statement, index, *text);
    else
        statement.bind(index);
}

QString column(SQLite::Statement& statement, int index)
{
    return QString::fromStdString(statement.getColumn(index).getString());
}

std::optional<QString> optionalColumn(SQLite::Statement& statement, int index)
{
    if (statement.isColumnNull(index))
        return std::nullopt;
    return column(statement, index);
}

std::optional<QDateTime> dateColumn(SQLite::Statement& statement, int index)
{
    const std::optional<QString> text = optionalColumn(statement, index);
    return text ? StoredDate::parse(*text) : std::nullopt;
}

constexpr const char* relationshipColumns =
    "id, kind, source_kind, source_key, display_name, state, mirror_deletions, created_at, last_session_at, "
    "last_session_summary";

Relationship relationshipRow(SQLite::Statement& statement)
{
    Relationship row;
    row.id = column(statement, 0);
    row.kind = column(statement, 1);
    row.sourceKind = column(statement, 2);
    row.sourceKey = column(statement, 3);
    row.displayName = column(statement, 4);
    row.state = column(statement, 5);
    row.mirrorDeletions = statement.getColumn(6).getInt() != 0;
    row.createdAt = dateColumn(statement, 7).value_or(QDateTime());
    row.lastSessionAt = dateColumn(statement, 8);
    row.lastSessionSummary = optionalColumn(statement, 9);
    return row;
}

} // namespace

QString fuzzyKey(const std::optional<QString>& title, const std::optional<QString>& artist,
                 const std::optional<QString>& album, double duration, int trackNumber)
{
    const QChar separator(0x1F);
    return StringNormalization::normalize(title) + separator + StringNormalization::normalize(artist) + separator
        + StringNormalization::normalize(album) + separator
        + QString::number(static_cast<qint64>(std::llround(std::isfinite(duration) ? duration : 0.0))) + separator
        + QString::number(trackNumber);
}

QStringList exclusionKeys(const LibraryDatabase& database, const QString& sourceKey)
{
    return database.read("exclusions", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT fuzzy_key FROM sync_exclusions WHERE source_key = ?");
        bindText(statement, 1, sourceKey);
        QStringList keys;
        while (statement.executeStep())
            keys << column(statement, 0);
        return keys;
    });
}

void recordExclusion(LibraryDatabase& database, const QString& sourceKey, const QString& fuzzyKey,
                     const std::optional<QString>& title, const std::optional<QString>& artist)
{
    database.write("recordExclusion", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "INSERT OR REPLACE INTO sync_exclusions (source_key, fuzzy_key, title, artist, "
                                        "excluded_at) VALUES (?, ?, ?, ?, ?)");
        bindText(statement, 1, sourceKey);
        bindText(statement, 2, fuzzyKey);
        bindText(statement, 3, title);
        bindText(statement, 4, artist);
        bindText(statement, 5, StoredDate::text(QDateTime::currentDateTimeUtc()));
        statement.exec();
    });
}

void recordProvenance(LibraryDatabase& database, const QString& sourceKey, const QStringList& songIDs,
                      const QDateTime& date)
{
    database.write("recordProvenance", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "INSERT INTO sync_provenance (source_key, song_id, delivered_at) VALUES (?, ?, ?) "
                                        "ON CONFLICT(source_key, song_id) DO UPDATE SET delivered_at = excluded.delivered_at, "
                                        "orphaned_at = NULL");
        for (const QString& id : songIDs) {
            bindText(statement, 1, sourceKey);
            bindText(statement, 2, id);
            bindText(statement, 3, StoredDate::text(date));
            statement.exec();
            statement.reset();
        }
    });
}

std::vector<Provenance> provenance(const LibraryDatabase& database, const QString& sourceKey)
{
    return database.read("provenance", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT song_id, orphaned_at FROM sync_provenance WHERE source_key = ?");
        bindText(statement, 1, sourceKey);
        std::vector<Provenance> rows;
        while (statement.executeStep())
            rows.push_back({column(statement, 0), !statement.isColumnNull(1)});
        return rows;
    });
}

QHash<QString, QString> deliveringSources(const LibraryDatabase& database, const QStringList& songIDs)
{
    return database.read("deliveringSources", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT p.source_key FROM sync_provenance p JOIN sync_relationships r "
                                        "ON r.source_key = p.source_key AND r.kind = 'subscribe' "
                                        "WHERE p.song_id = ? AND p.orphaned_at IS NULL LIMIT 1");
        QHash<QString, QString> sources;
        for (const QString& id : songIDs) {
            bindText(statement, 1, id);
            if (statement.executeStep())
                sources.insert(id, column(statement, 0));
            statement.reset();
        }
        return sources;
    });
}

void markOrphaned(LibraryDatabase& database, const QStringList& songIDs, const QString& sourceKey, const QDateTime& date)
{
    if (songIDs.isEmpty())
        return;
    database.write("markOrphaned", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "UPDATE sync_provenance SET orphaned_at = ? WHERE source_key = ? AND song_id = ?");
        for (const QString& id : songIDs) {
            bindText(statement, 1, StoredDate::text(date));
            bindText(statement, 2, sourceKey);
            bindText(statement, 3, id);
            statement.exec();
            statement.reset();
        }
    });
}

std::optional<Relationship> relationship(const LibraryDatabase& database, const QString& kind,
                                         const QString& sourceKind, const QString& sourceKey)
{
    return database.read("relationship", [&](SQLite::Database& db) -> std::optional<Relationship> {
        SQLite::Statement statement(db, std::string("SELECT ") + relationshipColumns
                                            + " FROM sync_relationships WHERE kind = ? AND source_kind = ? AND source_key = ?");
        bindText(statement, 1, kind);
        bindText(statement, 2, sourceKind);
        bindText(statement, 3, sourceKey);
        if (!statement.executeStep())
            return std::nullopt;
        return relationshipRow(statement);
    });
}

std::vector<Relationship> allRelationships(const LibraryDatabase& database)
{
    return database.read("allRelationships", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, std::string("SELECT ") + relationshipColumns
                                            + " FROM sync_relationships ORDER BY created_at");
        std::vector<Relationship> rows;
        while (statement.executeStep())
            rows.push_back(relationshipRow(statement));
        return rows;
    });
}

void saveRelationship(LibraryDatabase& database, const Relationship& row)
{
    database.write("saveRelationship", [&](SQLite::Database& db) {
        SQLite::Statement statement(
            db, "INSERT INTO sync_relationships (id, kind, source_kind, source_key, display_name, state, mirror_deletions, "
                "created_at, last_session_at, last_session_summary) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT(kind, source_kind, source_key) DO UPDATE SET display_name = excluded.display_name, "
                "state = excluded.state, mirror_deletions = excluded.mirror_deletions, "
                "last_session_at = excluded.last_session_at, last_session_summary = excluded.last_session_summary");
        bindText(statement, 1, row.id);
        bindText(statement, 2, row.kind);
        bindText(statement, 3, row.sourceKind);
        bindText(statement, 4, row.sourceKey);
        bindText(statement, 5, row.displayName);
        bindText(statement, 6, row.state);
        statement.bind(7, row.mirrorDeletions ? 1 : 0);
        bindText(statement, 8, StoredDate::text(row.createdAt.isValid() ? row.createdAt : QDateTime::currentDateTimeUtc()));
        bindText(statement, 9, StoredDate::text(row.lastSessionAt));
        bindText(statement, 10, row.lastSessionSummary);
        statement.exec();
    });
}

void deleteRelationship(LibraryDatabase& database, const QString& id)
{
    database.write("deleteRelationship", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "DELETE FROM sync_relationships WHERE id = ?");
        bindText(statement, 1, id);
        statement.exec();
    });
}

QHash<QString, QDateTime> latestFieldVersionDates(const LibraryDatabase& database)
{
    return database.fieldVersions().latestFieldVersionDates();
}

} // namespace Tolva::SyncRecords
