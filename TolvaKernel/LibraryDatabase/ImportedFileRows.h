#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

class LibraryDatabase;

// A file an import copied into the library folder, as its row keeps it: its resolved path, its size
// and modification time (nanoseconds since 1970) when it was copied, and the song the copy became.
struct CopiedFileRow {
    QString source;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    QString songID;

    bool operator==(const CopiedFileRow&) const = default;
};

// The rows that tie files an import brought in to the songs they became: copies of files from
// elsewhere (copied_files) and files pulled from a folder source (folder_source_files). A row goes
// with its song, and a row whose song is gone counts for nothing whatever the foreign keys did. Each
// call is one transaction on the caller's thread and throws LibraryDatabaseError; writes belong on the
// library's database queue.
namespace ImportedFileRows {

// These files now stand for their songs; a file copied again replaces its row. Rows of songs the
// library does not hold are left out.
void recordCopies(LibraryDatabase& database, const std::vector<CopiedFileRow>& files);
// For each source path, its row when the library still holds the row's song.
std::vector<std::optional<CopiedFileRow>> copiesOf(const LibraryDatabase& database, const std::vector<QString>& sources);

// The file at `relativePath` under the source's folder now stands for that song; a file pulled again
// replaces its row.
void recordPulled(LibraryDatabase& database, const QString& sourceKey, const QString& relativePath, qint64 size,
                  const QString& songID, const QDateTime& pulledAt);
// Path under the source's folder → size, of the files pulled from the source whose songs the library
// still holds.
QHash<QString, qint64> pulledOf(const LibraryDatabase& database, const QString& sourceKey);

} // namespace ImportedFileRows
} // namespace Tolva
