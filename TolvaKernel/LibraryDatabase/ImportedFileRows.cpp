/*
 * Keeps two tables that tie a source file to the song it became: copied_files, keyed by source
 * path, and folder_source_files, keyed by a source and a relative path. Each has a recording
 * function and a lookup. The lookups join to songs, so a record whose song has gone counts as no
 * record, even while its row remains.
 */
#include "TolvaKernel/LibraryDatabase/ImportedFileRows.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>

namespace Tolva::ImportedFileRows {

void recordCopies(LibraryDatabase& database, const std::vector<CopiedFileRow>& files)
{
    if (files.empty())
        return;
    database.write("recordCopiedFiles", [&](SQLite::Database& db) {
        // Only for a song the library holds: the row's song may have gone since its file was stored.
        SQLite::Statement statement(db, "INSERT OR REPLACE INTO copied_files (source_path, file_size, modified_ns, song_id) "
                                        "SELECT ?, ?, ?, id FROM songs WHERE id = ?");
        for (const CopiedFileRow& file : files) {
            RowCoding::bind(statement, 1, file.source);
            RowCoding::bind(statement, 2, file.size);
            RowCoding::bind(statement, 3, file.modifiedNanoseconds);
            // The identifier is matched against songs, and the matching id is what gets stored.
            // When no song matches, the SELECT yields no row, so nothing is inserted and an
            // earlier record for that path stays as it was.
            RowCoding::bind(statement, 4, file.songID);
            statement.exec();
            // The one prepared statement serves every file; it must be reset before it can be
            // bound and run again.
            statement.reset();
        }
    });
}

std::vector<std::optional<CopiedFileRow>> copiesOf(const LibraryDatabase& database, const std::vector<QString>& sources)
{
    // Parallel to `sources`: an entry stays empty when its path has no record or the recorded song
    // is gone.
    std::vector<std::optional<CopiedFileRow>> found(sources.size());
    if (sources.empty())
        return found;
    // Rows come back in no set order and only for matches, so each is placed by its path. A
    // repeated path keeps its last position: for {a, b, a}, the row of a goes to index 2 and index
    // 0 stays empty.
    QHash<QString, std::size_t> indexOf;
    indexOf.reserve(static_cast<qsizetype>(sources.size()));
    for (std::size_t index = 0; index < sources.size(); ++index)
        indexOf.insert(sources[index], index);
    database.read("copiedFiles", [&](SQLite::Database& db) {
        // The placeholders depend on the batch, so each batch prepares its own statement; all of
        // them fill the same `found`.
        DatabaseAccess::forEachIdBatch(sources, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement statement(db, "SELECT c.source_path, c.file_size, c.modified_ns, c.song_id FROM copied_files c "
                                            "JOIN songs s ON s.id = c.song_id WHERE c.source_path IN (" + placeholders + ")");
            DatabaseAccess::bindTexts(statement, batch);
            while (statement.executeStep()) {
                QString source = RowCoding::requiredText(statement, 0, "source_path");
                const auto at = indexOf.constFind(source);
                if (at == indexOf.constEnd())
                    continue;
                found[*at] = CopiedFileRow{std::move(source), RowCoding::requiredInteger(statement, 1, "file_size"),
                                           RowCoding::requiredInteger(statement, 2, "modified_ns"),
                                           RowCoding::requiredText(statement, 3, "song_id")};
            }
        });
    });
    return found;
}

void recordPulled(LibraryDatabase& database, const QString& sourceKey, const QString& relativePath, qint64 size,
                  const QString& songID, const QDateTime& pulledAt)
{
    // Unlike recordCopies, this inserts without looking for the song; pulledOf's join leaves the
    // row out if the song is absent.
    database.write("recordPulledFile", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "INSERT OR REPLACE INTO folder_source_files (source_key, relative_path, file_size, song_id, "
                                        "pulled_at) VALUES (?, ?, ?, ?, ?)");
        RowCoding::bind(statement, 1, sourceKey);
        RowCoding::bind(statement, 2, relativePath);
        RowCoding::bind(statement, 3, size);
        RowCoding::bind(statement, 4, songID);
        RowCoding::bind(statement, 5, pulledAt);
        statement.exec();
    });
}

// Maps relative path to the recorded size, for one source. An unknown source gives an empty hash.
QHash<QString, qint64> pulledOf(const LibraryDatabase& database, const QString& sourceKey)
{
    return database.read("pulledFiles", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT f.relative_path, f.file_size FROM folder_source_files f "
                                        "JOIN songs s ON s.id = f.song_id WHERE f.source_key = ?");
        RowCoding::bind(statement, 1, sourceKey);
        QHash<QString, qint64> files;
        while (statement.executeStep())
            files.insert(RowCoding::requiredText(statement, 0, "relative_path"), RowCoding::requiredInteger(statement, 1, "file_size"));
        return files;
    });
}

} // namespace Tolva::ImportedFileRows
