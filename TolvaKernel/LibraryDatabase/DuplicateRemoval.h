#pragma once

#include "TolvaKernel/LibraryDatabase/DedupSafeguardError.h"
#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

// Removal of stale song rows (rows whose audio file is gone), guarded against destroying the library
// when the files are merely out of reach. A stale row's user data, lyrics, play history, listening
// total and playlist entries move to the live row of the same song, when there is one, before the
// stale row is deleted.
class DuplicateRemoval {
public:
    explicit DuplicateRemoval(DatabaseAccess& access) : access_(access) {}

    struct FilePresencePartition {
        std::vector<SongRecord> live;
        std::vector<SongRecord> stale;
        int fileBasedCount = 0;
        int staleCount = 0;
    };

    // What a removal would do: each stale song with the live song of the same identity that takes its
    // data, if any.
    struct RemovalPlan {
        std::vector<std::pair<QString, std::optional<QString>>> stale;
    };

    // Removes every stale row in one write transaction and answers how many: planRemoval, then remove.
    int deduplicateSongs(int minimumFileBasedCount, double maximumOrphanRatio);
    // Judges every file-based song by one read, without a write transaction, so a large library's pass
    // over its files never holds up the library's writers. Refuses, throwing DedupSafeguardError after
    // printing its "SAFEGUARD:" line, when the music folder is unknown, missing or unreadable (whatever
    // the number of songs), or when at least `minimumFileBasedCount` songs are file-based and the stale
    // ones without a live twin make up `maximumOrphanRatio` of them or more.
    RemovalPlan planRemoval(int minimumFileBasedCount, double maximumOrphanRatio) const;
    // Carries out a plan in one write transaction, which looks again at the planned songs only: one
    // gone meanwhile, one whose file is back, or one whose live twin is gone is left alone. Answers how
    // many went; none planned, no transaction.
    int remove(const RemovalPlan& plan);

    // Sorts the records, in input order, by whether their audio file exists. A row whose `filename` is
    // a library-relative path is looked up inside the music folder (when one is available) and is
    // neither live nor stale when the path is unsafe; any other row by its asset URL: stale when that
    // does not parse, neither when it is not a file URL. A file that exists is live wherever it lies.
    // Reads the file system, not the database.
    static FilePresencePartition partitionByFilePresence(const std::vector<SongRecord>& records);

    // Normalised title, album artist (else artist), album title and track number, joined by "|".
    static QString identityKey(const SongRecord& record);

private:
    DatabaseAccess& access_;
};

} // namespace Tolva
