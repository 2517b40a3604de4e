#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace Tolva {

class LibraryDatabase;

// Where a file a folder source's pull brought in came from: the source, the file's path under the
// source's folder ("/" between folders) and its size when it was copied.
struct PulledFile {
    QString sourceKey;
    QString relativePath;
    qint64 size = 0;

    // The file's place under the source's folder `root` (a real path), its folder's links resolved; none
    // when it lies elsewhere. Reads the disk.
    static std::optional<PulledFile> of(const QString& sourceKey, const QString& root, const QString& file, qint64 size);
};

// The library's record of pulled files, one row a file of a source, tied to the song it became: the row
// goes when the song goes. Each call is one transaction on the caller's thread and throws the
// database's error.
namespace PulledFiles {

// The file now stands for that song; a file pulled again replaces its row.
void record(LibraryDatabase& database, const PulledFile& file, const QString& songID);
// Path under the source's folder → size, of the files pulled from the source whose songs the library
// still holds.
QHash<QString, qint64> ofSource(const LibraryDatabase& database, const QString& sourceKey);

} // namespace PulledFiles
} // namespace Tolva
