/*
 * Gives songs new identifiers and carries the change into the tables whose foreign keys refer to
 * them. Both public calls end in one write, in which a SongRekeying prepares its statements once
 * and is then asked for each pair whether the new identifier is free before it re-keys. The
 * subfolder call first reads the songs and looks for their files on disk, and only then opens its
 * write.
 */
#include "TolvaKernel/LibraryDatabase/SongIdRemapping.h"

#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <QFileInfo>

#include <memory>

namespace Tolva {

namespace {

// Quotes a name taken from the schema for use in SQL text, since identifiers cannot be bound as
// parameters. A quote inside is doubled: a"b becomes "a""b".
std::string quotedIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Re-keys songs inside the caller's write transaction. Foreign keys are deferred to the commit, since
// the row and its dependents disagree between the statements of one re-key.
class SongRekeying {
public:
    explicit SongRekeying(SQLite::Database& db)
        : exists_(db, "SELECT 1 FROM songs WHERE id = ? LIMIT 1"),
          song_(db, "UPDATE songs SET id = ?, filename = ? WHERE id = ?")
    {
        // SQLite drops this setting at the end of each transaction, so it has to be set again in
        // every write that re-keys.
        db.exec("PRAGMA defer_foreign_keys = ON");
        for (const SongIdRemapping::SongReference& reference : SongIdRemapping::songReferences(db)) {
            const std::string column = quotedIdentifier(reference.column);
            // Parameter 1 is the new identifier and parameter 2 the old one, for each referring
            // column. A table with two such columns gets two statements.
            dependents_.push_back(std::make_unique<SQLite::Statement>(
                db, "UPDATE " + quotedIdentifier(reference.table) + " SET " + column + " = ? WHERE " + column + " = ?"));
        }
    }

    bool isStored(const QString& id)
    {
        // A statement that has been stepped must be reset before SQLite accepts new bindings.
        exists_.reset();
        RowCoding::bind(exists_, 1, id);
        return exists_.executeStep();
    }

    // Answers whether a song row was there to re-key.
    bool rekey(const QString& oldID, const QString& newID)
    {
        song_.reset();
        // The new identifier is bound twice, once for `id` and once for `filename`.
        RowCoding::bind(song_, 1, newID);
        RowCoding::bind(song_, 2, newID);
        RowCoding::bind(song_, 3, oldID);
        // No changed row means the old identifier is not stored, and the dependents are left
        // alone.
        if (song_.exec() == 0)
            return false;
        for (const auto& dependent : dependents_) {
            dependent->reset();
            RowCoding::bind(*dependent, 1, newID);
            RowCoding::bind(*dependent, 2, oldID);
            dependent->exec();
        }
        return true;
    }

private:
    SQLite::Statement exists_;
    SQLite::Statement song_;
    std::vector<std::unique_ptr<SQLite::Statement>> dependents_;
};

// True for a song keyed by a plain path such as "Artist/Song.mp3", whose `id` and `filename`
// agree. A key with a scheme or a leading slash already says where it points and is left out.
bool isBareRelativeKey(const SongRecord& record)
{
    return !record.isSystemLibraryItem && record.filename && !record.filename->isEmpty() &&
           record.id == *record.filename && !record.filename->contains(QStringLiteral("://")) &&
           !record.filename->startsWith(QLatin1Char('/'));
}

} // namespace

std::vector<SongIdRemapping::SongReference> SongIdRemapping::songReferences(SQLite::Database& db)
{
    // SQLite reports a NULL "to" when a foreign key names only the parent table, which then means
    // its primary key; such references count as well.
    SQLite::Statement statement(db, "SELECT m.name, f.\"from\" FROM sqlite_schema m "
                                    "JOIN pragma_foreign_key_list(m.name) f "
                                    "WHERE m.type = 'table' AND f.\"table\" = 'songs' "
                                    "AND (f.\"to\" IS NULL OR f.\"to\" = 'id') "
                                    "ORDER BY m.name, f.\"from\"");
    std::vector<SongReference> references;
    while (statement.executeStep())
        references.push_back({statement.getColumn(0).getString(), statement.getColumn(1).getString()});
    return references;
}

int SongIdRemapping::remapSongIDs(const std::vector<SongIDPair>& pairs)
{
    if (pairs.empty())
        return 0;
    return access_.write("remapSongIDs", [&](SQLite::Database& db) {
        SongRekeying rekeying(db);
        int count = 0;
        for (const auto& [oldID, newID] : pairs) {
            // The check sees the pairs already applied. With a and b stored, (b, c) then (a, b)
            // re-keys both, as the first frees b. The pairs (a, b) and (b, a) do nothing, since
            // each target is taken.
            if (oldID == newID || newID.isEmpty() || rekeying.isStored(newID))
                continue;
            if (rekeying.rekey(oldID, newID))
                ++count;
        }
        return count;
    });
}

int SongIdRemapping::remapSongIDsIntoSubfolder(const QString& subfolderName, const QUrl& folderURL)
{
    const char* operation = "remapSongIDsIntoSubfolder";
    if (!LibraryFilePaths::isSafeRelativePath(subfolderName) || !folderURL.isLocalFile())
        throw LibraryDatabaseError(LibraryDatabaseErrorCode::invalidArgument, QString::fromUtf8(operation),
                                   QStringLiteral("unsafe subfolder \"%1\" or folder %2")
                                       .arg(subfolderName, folderURL.toString()));
    const std::vector<SongRecord> records = access_.read(operation, [](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT * FROM songs");
        return SongRecord::decodeAll(db, statement);
    });
    const QString root = folderURL.toLocalFile();
    std::vector<SongIDPair> candidates;
    for (const SongRecord& record : records) {
        if (!isBareRelativeKey(record))
            continue;
        const QString newID = subfolderName + QLatin1Char('/') + *record.filename;
        // The path is resolved inside the root before the disk is asked. For subfolder "Music",
        // "a/b.mp3" becomes a candidate only if "Music/a/b.mp3" exists under the root.
        if (const auto path = LibraryFilePaths::resolvedInside(root, newID); path && QFileInfo::exists(*path))
            candidates.emplace_back(record.id, newID);
    }
    if (candidates.empty())
        return 0;
    // The disk checks are finished by now, so the write holds only database work. Whether a new
    // identifier is taken is decided in here, against the rows as they are at the write.
    return access_.write(operation, [&](SQLite::Database& db) {
        SongRekeying rekeying(db);
        int count = 0;
        for (const auto& [oldID, newID] : candidates) {
            // A song removed since the candidates were read is not counted.
            if (!rekeying.isStored(newID) && rekeying.rekey(oldID, newID))
                ++count;
        }
        return count;
    });
}

} // namespace Tolva
