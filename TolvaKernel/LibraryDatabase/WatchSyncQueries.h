#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// The narrow reads of the watch's sync: the phone chooses what to send from a few columns of every song,
// and the watch keeps its songs' files by name. Inside a caller's read or write each joins its
// transaction.
class WatchSyncQueries {
public:
    explicit WatchSyncQueries(const DatabaseAccess& access) : access_(access) {}

    // Every song with only what choosing reads set (id, date added, system-library flag, duration, file
    // size, bitrate), in the table's order: a library of 100,000 songs is chosen from without decoding
    // every text of every row.
    std::vector<SongRecord> choosingRows() const;

    struct StoredFile {
        QString id;
        std::optional<QString> filename;
    };
    // Every song's id and the name of its audio file, in the table's order.
    std::vector<StoredFile> storedFiles() const;

private:
    const DatabaseAccess& access_;
};

} // namespace Tolva
