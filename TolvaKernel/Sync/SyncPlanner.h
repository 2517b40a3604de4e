#pragma once

#include "TolvaKernel/Sync/LibraryManifest.h"
#include "TolvaKernel/Sync/SyncRelationshipKind.h"

#include <QHash>
#include <QSet>

namespace Tolva {

// A deletion passed between two libraries: which song, by fuzzy key, and when.
struct SyncPlannedDeletion {
    QString fuzzyKey;
    QDateTime deletedAt;
    bool operator==(const SyncPlannedDeletion& other) const = default;
};

size_t qHash(const SyncPlannedDeletion& deletion, size_t seed = 0) noexcept;

// Everything one session's plan is made from; the caller gathers it from the library and the sync tables.
struct SyncPlanInput {
    SyncRelationshipKind kind = SyncRelationshipKind::subscribe;
    LibraryManifest localManifest;
    LibraryManifest remoteManifest;
    bool mirrorDeletions = false;
    bool preferHigherQuality = false;
    // Fuzzy keys of the songs the user removed after this source delivered them.
    QSet<QString> exclusions;
    // Song identifier → true once orphaned, false while the source's delivery is live.
    QHash<QString, bool> provenance;
    // Song identifier → its latest local edit.
    QHash<QString, QDateTime> localEditTimes;
    QList<SyncPlannedDeletion> incomingDeletions;
    QList<SyncPlannedDeletion> outgoingDeletions;
    std::optional<QSet<QString>> baseline;
};

// What to do with the songs of both sides. Nothing here is carried out: a local deletion goes through the
// library's removal safeguard like any other.
struct SyncPlan {
    struct QualitySwap {
        QString localIdentifier;
        SongManifestEntry remote;
        bool operator==(const QualitySwap& other) const = default;
    };

    QList<SongManifestEntry> toFetch;
    QList<SongManifestEntry> toUpdate;
    QList<SongManifestEntry> toSend;
    QList<SongManifestEntry> toDeleteLocal;
    QList<SyncPlannedDeletion> toDeleteRemote;
    QStringList toOrphan;
    QList<QualitySwap> qualitySwaps;
    std::optional<QSet<QString>> updatedBaseline;

    // The seven lists empty; the baseline does not count.
    bool isEmpty() const;
};

struct ManifestMatch {
    using Pair = std::pair<SongManifestEntry, SongManifestEntry>; // (local, remote)
    QList<SongManifestEntry> remoteOnly;
    QList<Pair> changed;
    QList<Pair> equivalents;
    QSet<QString> matchedLocalIdentifiers;
};

// Pure: reads nothing, changes nothing, cannot fail; any thread, several plans at once. Every list keeps
// the order of the list it was drawn from.
namespace SyncPlanner {

SyncPlan plan(const SyncPlanInput& input);
// Remote songs matched to local ones by identifier first, else by fuzzy identity within one title and artist.
ManifestMatch matchEntries(const QList<SongManifestEntry>& local, const QList<SongManifestEntry>& remote);
SyncPlan planSubscribe(const SyncPlanInput& input, const ManifestMatch& match);
SyncPlan planSync(const SyncPlanInput& input, const ManifestMatch& match);

} // namespace SyncPlanner
} // namespace Tolva
