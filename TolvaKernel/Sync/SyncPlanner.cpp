/*
 * Compares the local and remote song manifests and sorts the songs into the lists of a SyncPlan.
 * plan() runs matchEntries first, which pairs remote songs with local ones, and hands the result
 * to planSync for a two-way relationship or to planSubscribe otherwise. Both planners judge a song
 * missing on one side by stored facts: provenance and local edits in a subscription, the baseline
 * and dated deletions in a sync. The match has to come from the same manifests as the input,
 * because the planners read both together.
 */
#include "TolvaKernel/Sync/SyncPlanner.h"

#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "TolvaKernel/Sync/SongQuality.h"

namespace Tolva {

size_t qHash(const SyncPlannedDeletion& deletion, size_t seed) noexcept
{
    return qHashMulti(seed, deletion.fuzzyKey, deletion.deletedAt);
}

// A plan from planSync carries an updatedBaseline even when this returns true.
bool SyncPlan::isEmpty() const
{
    return toFetch.isEmpty() && toUpdate.isEmpty() && toSend.isEmpty() && toDeleteLocal.isEmpty() &&
           toDeleteRemote.isEmpty() && toOrphan.isEmpty() && qualitySwaps.isEmpty();
}

namespace SyncPlanner {

namespace {

// The entry points into the caller's local list, so a Candidate is valid only while that list
// stays alive and unchanged. The identity is kept to compute it once per local song.
struct Candidate {
    const SongManifestEntry* entry;
    SongFuzzyIdentity identity;
};

// A size missing on either side proves nothing: 5000 against none leaves the decision to the
// hashes, while 5000 against 5200 counts as changed even if the hashes agree.
bool changedBetween(const SongManifestEntry& local, const SongManifestEntry& remote)
{
    const bool sizesDiffer = local.fileSize && remote.fileSize && *local.fileSize != *remote.fileSize;
    return sizesDiffer || local.contentHash != remote.contentHash;
}

QList<SyncPlan::QualitySwap> qualitySwaps(const SyncPlanInput& input, const ManifestMatch& match)
{
    QList<SyncPlan::QualitySwap> swaps;
    if (!input.preferHigherQuality)
        return swaps;
    // Only pairs with different identifiers are compared here; a song with the same identifier on
    // both sides is never swapped.
    for (const auto& [local, remote] : match.equivalents) {
        if (SongQuality::fromEntry(remote).isHigherQuality(SongQuality::fromEntry(local)))
            swaps.append({local.identifier, remote});
    }
    return swaps;
}

} // namespace

ManifestMatch matchEntries(const QList<SongManifestEntry>& local, const QList<SongManifestEntry>& remote)
{
    ManifestMatch match;
    if (remote.isEmpty())
        return match;
    QHash<QString, const SongManifestEntry*> byIdentifier;
    QHash<QString, QList<Candidate>> byBucket;
    byIdentifier.reserve(local.size());
    for (const auto& entry : local) {
        byIdentifier.insert(entry.identifier, &entry);
        SongFuzzyIdentity identity = SongFuzzyIdentity::fromEntry(entry);
        // A song without a matchable identity stays out of the buckets and can be matched by
        // identifier only.
        if (identity.isMatchable())
            byBucket[identity.bucketKey()].append({&entry, std::move(identity)});
    }
    for (const auto& remoteEntry : remote) {
        // An identifier match settles the remote song even when nothing changed, so it cannot also
        // become an equivalent or a remote-only song.
        if (const auto found = byIdentifier.constFind(remoteEntry.identifier); found != byIdentifier.cend()) {
            match.matchedLocalIdentifiers.insert(remoteEntry.identifier);
            if (changedBetween(**found, remoteEntry))
                match.changed.append({**found, remoteEntry});
            continue;
        }
        const SongFuzzyIdentity identity = SongFuzzyIdentity::fromEntry(remoteEntry);
        const Candidate* equivalent = nullptr;
        if (const auto bucket = byBucket.constFind(identity.bucketKey()); bucket != byBucket.cend()) {
            // The first match in local order wins. Candidates are not used up, so several remote
            // songs may pair with one local song.
            const auto candidate = std::find_if(bucket->cbegin(), bucket->cend(),
                                                [&identity](const Candidate& each) { return each.identity.matches(identity); });
            if (candidate != bucket->cend())
                equivalent = &*candidate;
        }
        if (equivalent) {
            match.matchedLocalIdentifiers.insert(equivalent->entry->identifier);
            match.equivalents.append({*equivalent->entry, remoteEntry});
        } else {
            match.remoteOnly.append(remoteEntry);
        }
    }
    return match;
}

SyncPlan planSubscribe(const SyncPlanInput& input, const ManifestMatch& match)
{
    SyncPlan plan;
    for (const auto& entry : match.remoteOnly) {
        if (!input.exclusions.contains(SongFuzzyIdentity::fromEntry(entry).fuzzyKey()))
            plan.toFetch.append(entry);
    }
    for (const auto& pair : match.changed)
        plan.toUpdate.append(pair.second);
    plan.qualitySwaps = qualitySwaps(input, match);
    for (const auto& entry : input.localManifest.songs) {
        const auto delivered = input.provenance.constFind(entry.identifier);
        // Passes over songs this source did not deliver, songs already orphaned (the stored value
        // is true) and songs it still offers. An empty remote manifest matches nothing, so every
        // live delivery then goes on to the choice below.
        if (delivered == input.provenance.cend() || *delivered || match.matchedLocalIdentifiers.contains(entry.identifier))
            continue;
        // A local edit outweighs mirroring: an edited song is kept and orphaned instead of
        // deleted.
        if (input.mirrorDeletions && !input.localEditTimes.contains(entry.identifier))
            plan.toDeleteLocal.append(entry);
        else
            plan.toOrphan.append(entry.identifier);
    }
    return plan;
}

SyncPlan planSync(const SyncPlanInput& input, const ManifestMatch& match)
{
    // Without a baseline nothing is known, so every unmatched song counts as new and is fetched or
    // sent.
    const QSet<QString> known = input.baseline.value_or(QSet<QString>());
    const QSet<QString> localIdentifiers = entryValues(input.localManifest.songs, &SongManifestEntry::identifier);
    const QSet<QString> remoteIdentifiers = entryValues(input.remoteManifest.songs, &SongManifestEntry::identifier);
    SyncPlan plan;
    for (const auto& entry : match.remoteOnly) {
        // A known song found only on the remote side was seen in an earlier sync and is now gone
        // here, so fetching it would undo that removal.
        if (!known.contains(entry.identifier))
            plan.toFetch.append(entry);
    }
    QList<SongManifestEntry> newOnLocal;
    QSet<QString> newOnLocalIdentifiers;
    for (const auto& entry : input.localManifest.songs) {
        if (!match.matchedLocalIdentifiers.contains(entry.identifier) && !remoteIdentifiers.contains(entry.identifier) &&
            !known.contains(entry.identifier)) {
            newOnLocal.append(entry);
            newOnLocalIdentifiers.insert(entry.identifier);
        }
    }
    QSet<QString> deleted;
    if (!input.incomingDeletions.isEmpty()) {
        QHash<QString, const SongManifestEntry*> byFuzzyKey;
        for (const auto& entry : input.localManifest.songs) {
            const SongFuzzyIdentity identity = SongFuzzyIdentity::fromEntry(entry);
            if (identity.isMatchable())
                byFuzzyKey.insert(identity.fuzzyKey(), &entry);
        }
        for (const auto& tombstone : input.incomingDeletions) {
            const SongManifestEntry* entry = byFuzzyKey.value(tombstone.fuzzyKey);
            if (!entry)
                continue;
            const auto edited = input.localEditTimes.constFind(entry->identifier);
            // The edit must be strictly later to win. Edited 10:05 and deleted 10:00 keeps the
            // song and sends it back, although the baseline may know it; equal times delete it.
            if (edited != input.localEditTimes.cend() && *edited > tombstone.deletedAt) {
                if (!newOnLocalIdentifiers.contains(entry->identifier)) {
                    newOnLocal.append(*entry);
                    newOnLocalIdentifiers.insert(entry->identifier);
                }
                continue;
            }
            deleted.insert(entry->identifier);
            plan.toDeleteLocal.append(*entry);
        }
    }
    // Filtered only after all tombstones are read, because a later one can overrule an earlier
    // one: with an edit at 10:05, a deletion at 10:00 queues the song for sending and another at
    // 10:10 still deletes it.
    for (const auto& entry : newOnLocal) {
        if (!deleted.contains(entry.identifier))
            plan.toSend.append(entry);
    }
    plan.toDeleteRemote = input.outgoingDeletions;
    plan.qualitySwaps = qualitySwaps(input, match);
    // The baseline only grows. Identifiers of deleted songs stay in it, so a copy left on one side
    // is not taken for a new song next time.
    plan.updatedBaseline = known + localIdentifiers + remoteIdentifiers;
    return plan;
}

SyncPlan plan(const SyncPlanInput& input)
{
    const ManifestMatch match = matchEntries(input.localManifest.songs, input.remoteManifest.songs);
    return input.kind == SyncRelationshipKind::sync ? planSync(input, match) : planSubscribe(input, match);
}

} // namespace SyncPlanner
} // namespace Tolva
