/*
 * Pairs the songs of two manifests and hands the pairing to the planner. Local songs go into
 * buckets by identity key or, where the identity is not matchable, into a table by equivalence
 * hash. Each remote song then looks in the one that fits its own identity and ends up either among
 * the equivalents or in remoteOnly.
 */
#include "TolvaCore/Sync/SubscribePlan.h"

#include "TolvaKernel/Sync/SongFuzzyIdentity.h"

#include <vector>

namespace Tolva::Sync {

ManifestMatch matchByIdentity(const QList<SongManifestEntry>& local, const QList<SongManifestEntry>& remote)
{
    struct Candidate {
        const SongManifestEntry* entry;
        SongFuzzyIdentity identity;
    };
    QHash<QString, std::vector<Candidate>> buckets;
    // Holds one song per hash: of several local songs with the same hash, the last one inserted is
    // found.
    QHash<QString, const SongManifestEntry*> byEquivalence;
    for (const SongManifestEntry& entry : local) {
        SongFuzzyIdentity identity = SongFuzzyIdentity::fromEntry(entry);
        if (identity.isMatchable())
            buckets[identity.bucketKey()].push_back({&entry, std::move(identity)});
        else if (!entry.equivalenceHash.isEmpty())
            byEquivalence.insert(entry.equivalenceHash, &entry);
    }
    ManifestMatch match;
    for (const SongManifestEntry& remoteEntry : remote) {
        const SongFuzzyIdentity identity = SongFuzzyIdentity::fromEntry(remoteEntry);
        const SongManifestEntry* found = nullptr;
        if (identity.isMatchable()) {
            const auto bucket = buckets.constFind(identity.bucketKey());
            if (bucket != buckets.cend()) {
                // Sharing a bucket is not yet a match: matches() decides, and the first candidate
                // to pass, in the order of `local`, is taken.
                for (const Candidate& candidate : *bucket) {
                    if (candidate.identity.matches(identity)) {
                        found = candidate.entry;
                        break;
                    }
                }
            }
        } else if (!remoteEntry.equivalenceHash.isEmpty()) {
            found = byEquivalence.value(remoteEntry.equivalenceHash);
        }
        if (!found) {
            match.remoteOnly.append(remoteEntry);
            continue;
        }
        match.matchedLocalIdentifiers.insert(found->identifier);
        match.equivalents.append({*found, remoteEntry});
    }
    return match;
}

Tolva::SyncPlan planSubscription(const SyncPlanInput& input)
{
    return SyncPlanner::planSubscribe(input, matchByIdentity(input.localManifest.songs, input.remoteManifest.songs));
}

} // namespace Tolva::Sync
