#pragma once

#include "TolvaKernel/Sync/LibraryManifest.h"

#include <QSet>

namespace Tolva {

// Which songs must move between this library's manifest and another machine's. Nothing here deletes: a
// song listed for removal is acted on only behind the library's removal safeguard. Pure; any thread.
namespace ManifestDiffer {

struct EquivalentMatch {
    QString localIdentifier;
    SongManifestEntry remoteSong;
    bool operator==(const EquivalentMatch& other) const = default;
};

struct DiffResult {
    QList<SongManifestEntry> songsToAdd;
    QList<SongManifestEntry> songsToUpdate;
    QStringList songsToRemove;
    QList<EquivalentMatch> equivalentMatches;

    // Equivalent matches are no change.
    bool hasChanges() const;
    qsizetype totalChanges() const;
    bool isEmpty() const;
    // "3 to add, 1 to remove, 2 equivalent matches", or "Libraries are identical".
    QString summary() const;
};

struct BidirectionalDiffResult {
    QList<SongManifestEntry> newOnLocal;
    QList<SongManifestEntry> newOnRemote;
    QSet<QString> updatedBaseline;

    bool hasChanges() const;
    // "1 new locally, 2 new remotely", or "Libraries in sync".
    QString summary() const;
};

// Equal library hashes give an empty result without looking at the songs.
DiffResult diff(const LibraryManifest& local, const LibraryManifest& remote);
// Songs new on either side since the baseline both knew; no library-hash shortcut, no deletions.
BidirectionalDiffResult bidirectionalDiff(const LibraryManifest& local, const LibraryManifest& remote,
                                          const std::optional<QSet<QString>>& baseline);
QList<SongManifestEntry> songsMissingLocally(const LibraryManifest& local, const LibraryManifest& remote);
bool librariesMatch(const LibraryManifest& one, const LibraryManifest& other);

qint64 estimatedTransferBytes(const QList<SongManifestEntry>& entries, double averageMegabytes);
double estimatedTransferTime(const QList<SongManifestEntry>& entries, double averageMegabytes,
                             double megabytesPerSecond);

} // namespace ManifestDiffer
} // namespace Tolva
