#include "TolvaCore/Import/PulledFiles.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace Tolva {

std::optional<PulledFile> PulledFile::of(const QString& sourceKey, const QString& root, const QString& file, qint64 size)
{
    if (root.isEmpty())
        return std::nullopt;
    const QString folder = root.endsWith(u'/') ? root : root + u'/';
    // The file's folder is taken with its links resolved, as the root is; the file keeps its own name.
    const QFileInfo info(file);
    const QString directory = info.dir().canonicalPath();
    const QString clean = directory.isEmpty() ? QDir::cleanPath(file) : directory + u'/' + info.fileName();
    if (!clean.startsWith(folder) || clean.size() == folder.size())
        return std::nullopt;
    return PulledFile{sourceKey, clean.mid(folder.size()), size};
}

namespace PulledFiles {

void record(LibraryDatabase& database, const PulledFile& file, const QString& songID)
{
    database.write("recordPulledFile", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "INSERT OR REPLACE INTO folder_source_files (source_key, relative_path, file_size, song_id, "
                                        "pulled_at) VALUES (?, ?, ?, ?, ?)");
        RowCoding::bind(statement, 1, file.sourceKey);
        RowCoding::bind(statement, 2, file.relativePath);
        RowCoding::bind(statement, 3, file.size);
        RowCoding::bind(statement, 4, songID);
        RowCoding::bind(statement, 5, QDateTime::currentDateTimeUtc());
        statement.exec();
    });
}

QHash<QString, qint64> ofSource(const LibraryDatabase& database, const QString& sourceKey)
{
    return database.read("pulledFiles", [&](SQLite::Database& db) {
        // Joined with the songs, so a row whose song went counts for nothing whatever the foreign keys did.
        SQLite::Statement statement(db, "SELECT f.relative_path, f.file_size FROM folder_source_files f "
                                        "JOIN songs s ON s.id = f.song_id WHERE f.source_key = ?");
        RowCoding::bind(statement, 1, sourceKey);
        QHash<QString, qint64> files;
        while (statement.executeStep())
            files.insert(RowCoding::requiredText(statement, 0, "relative_path"), RowCoding::requiredInteger(statement, 1, "file_size"));
        return files;
    });
}

} // namespace PulledFiles
} // namespace Tolva
