#include "TolvaCore/Import/CopiedFiles.h"

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QHash>

namespace Tolva::CopiedFiles {

namespace {

constexpr qint64 nanosecondsPerSecond = 1'000'000'000;

qint64 nanosecondsOf(const SizeAndTime& stamp)
{
    return stamp.seconds * nanosecondsPerSecond + stamp.nanoseconds;
}

SizeAndTime stampOf(qint64 size, qint64 nanoseconds)
{
    // Floor division: a time before 1970 keeps its nanoseconds in [0, 1e9), as the kernel reports them.
    qint64 seconds = nanoseconds / nanosecondsPerSecond;
    qint64 rest = nanoseconds % nanosecondsPerSecond;
    if (rest < 0) {
        rest += nanosecondsPerSecond;
        --seconds;
    }
    return SizeAndTime{size, seconds, rest};
}

} // namespace

void record(LibraryDatabase& database, const std::vector<CopiedFile>& files)
{
    if (files.empty())
        return;
    database.write("recordCopiedFiles", [&](SQLite::Database& db) {
        // Only for a song the library holds: the row's song may have gone since its file was stored.
        SQLite::Statement statement(db, "INSERT OR REPLACE INTO copied_files (source_path, file_size, modified_ns, song_id) "
                                        "SELECT ?, ?, ?, id FROM songs WHERE id = ?");
        for (const CopiedFile& file : files) {
            RowCoding::bind(statement, 1, file.source);
            RowCoding::bind(statement, 2, file.stamp.size);
            RowCoding::bind(statement, 3, nanosecondsOf(file.stamp));
            RowCoding::bind(statement, 4, file.songID);
            statement.exec();
            statement.reset();
        }
    });
}

std::vector<std::optional<CopiedFile>> find(const LibraryDatabase& database, const std::vector<QString>& sources)
{
    std::vector<std::optional<CopiedFile>> found(sources.size());
    if (sources.empty())
        return found;
    QHash<QString, std::size_t> indexOf;
    indexOf.reserve(static_cast<qsizetype>(sources.size()));
    for (std::size_t index = 0; index < sources.size(); ++index)
        indexOf.insert(sources[index], index);
    database.read("copiedFiles", [&](SQLite::Database& db) {
        DatabaseAccess::forEachIdBatch(sources, [&](std::span<const QString> batch, const std::string& placeholders) {
            // Joined with the songs, so a row whose song went counts for nothing whatever the foreign keys did.
            SQLite::Statement statement(db, "SELECT c.source_path, c.file_size, c.modified_ns, c.song_id FROM copied_files c "
                                            "JOIN songs s ON s.id = c.song_id WHERE c.source_path IN (" + placeholders + ")");
            DatabaseAccess::bindTexts(statement, batch);
            while (statement.executeStep()) {
                QString source = RowCoding::requiredText(statement, 0, "source_path");
                const auto at = indexOf.constFind(source);
                if (at == indexOf.constEnd())
                    continue;
                found[*at] = CopiedFile{std::move(source),
                                        stampOf(RowCoding::requiredInteger(statement, 1, "file_size"),
                                                RowCoding::requiredInteger(statement, 2, "modified_ns")),
                                        RowCoding::requiredText(statement, 3, "song_id")};
            }
        });
    });
    return found;
}

} // namespace Tolva::CopiedFiles
