#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"

#include <QUrl>

#include <string>
#include <utility>
#include <vector>

namespace Tolva {

// Moving songs to new identifiers together with every row that refers to them. The referring tables
// are read from the schema's foreign keys, so user data, play history, playlist entries, version
// stamps and sync bookkeeping all follow; should a row still point at an old identifier at commit,
// the whole call fails with the constraint error and nothing is re-keyed.
class SongIdRemapping {
public:
    explicit SongIdRemapping(DatabaseAccess& access) : access_(access) {}

    // (old identifier, new identifier)
    using SongIDPair = std::pair<QString, QString>;

    // A column that refers to songs(id).
    struct SongReference {
        std::string table;
        std::string column;

        bool operator==(const SongReference& other) const = default;
    };

    // Applies the pairs in order and answers how many songs were re-keyed. A pair is skipped when its
    // identifiers are equal, the new one is empty, the old one is not stored, or the new one is already
    // taken (two songs are never merged). The row's `filename` becomes the new identifier too.
    int remapSongIDs(const std::vector<SongIDPair>& pairs);

    // Re-keys every song stored under a bare relative path (`id` equal to `filename`, no "://", no
    // leading "/", not a system-library item) to "<subfolder>/<path>" when a file exists there inside
    // `folderURL`. Unsafe stored paths are never looked up. Throws LibraryDatabaseError
    // (invalidArgument) for a subfolder name that is not a safe relative path or a folder URL that is
    // not a local folder.
    int remapSongIDsIntoSubfolder(const QString& subfolderName, const QUrl& folderURL);

    // Every (table, column) whose foreign key refers to songs(id), read from the schema.
    static std::vector<SongReference> songReferences(SQLite::Database& db);

private:
    DatabaseAccess& access_;
};

} // namespace Tolva
