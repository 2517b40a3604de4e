/*
 * Compares two library manifests by identifier and by equivalence hash. diff works out what would
 * make the local library like the remote one, removals included, while bidirectionalDiff finds
 * only what is new on either side against a baseline of identifiers seen before. diff and
 * songsMissingLocally stop early when the library hashes are equal. The functions keep no state,
 * so the caller must store updatedBaseline and pass it to the next bidirectionalDiff.
 */
#include "TolvaKernel/Sync/ManifestDiffer.h"

#include <QHash>

namespace Tolva::ManifestDiffer {

namespace {

// Entries of one side that the other side lacks by identifier and by equivalence, and the baseline never knew.
QList<SongManifestEntry> newOn(const LibraryManifest& side, const LibraryManifest& other, const QSet<QString>& baseline)
{
    const QSet<QString> otherIdentifiers = entryValues(other.songs, &SongManifestEntry::identifier);
    const QSet<QString> otherHashes = entryValues(other.songs, &SongManifestEntry::equivalenceHash);
    QList<SongManifestEntry> fresh;
    for (const auto& entry : side.songs) {
        // An identifier in the baseline was known before, so its absence on the other side does
        // not make it new: with baseline {b}, a local b that the remote lacks is not reported.
        if (!baseline.contains(entry.identifier) && !otherIdentifiers.contains(entry.identifier) &&
            !otherHashes.contains(entry.equivalenceHash))
            fresh.append(entry);
    }
    return fresh;
}

void appendCount(QStringList& parts, qsizetype count, const char* text)
{
    if (count > 0)
        parts.append(QString::number(count) + QLatin1String(text));
}

} // namespace

bool DiffResult::hasChanges() const
{
    return totalChanges() > 0;
}

qsizetype DiffResult::totalChanges() const
{
    // Equivalent matches do not count as changes, so a result can have no changes and still not be
    // empty.
    return songsToAdd.size() + songsToUpdate.size() + songsToRemove.size();
}

bool DiffResult::isEmpty() const
{
    return !hasChanges() && equivalentMatches.isEmpty();
}

QString DiffResult::summary() const
{
    QStringList parts;
    appendCount(parts, songsToAdd.size(), " to add");
    appendCount(parts, songsToUpdate.size(), " to update");
    appendCount(parts, songsToRemove.size(), " to remove");
    appendCount(parts, equivalentMatches.size(), " equivalent matches");
    return parts.isEmpty() ? QStringLiteral("Libraries are identical") : parts.join(QStringLiteral(", "));
}

bool BidirectionalDiffResult::hasChanges() const
{
    // updatedBaseline can have grown even when this is false, as on a first comparison of two
    // equal libraries.
    return !newOnLocal.isEmpty() || !newOnRemote.isEmpty();
}

QString BidirectionalDiffResult::summary() const
{
    QStringList parts;
    appendCount(parts, newOnLocal.size(), " new locally");
    appendCount(parts, newOnRemote.size(), " new remotely");
    return parts.isEmpty() ? QStringLiteral("Libraries in sync") : parts.join(QStringLiteral(", "));
}

DiffResult diff(const LibraryManifest& local, const LibraryManifest& remote)
{
    if (local.libraryHash == remote.libraryHash)
        return {};
    // The later of two local entries with one identifier wins; equivalence lists keep local order.
    QHash<QString, const SongManifestEntry*> byIdentifier;
    QHash<QString, QList<const SongManifestEntry*>> byEquivalence;
    byIdentifier.reserve(local.songs.size());
    for (const auto& entry : local.songs) {
        byIdentifier.insert(entry.identifier, &entry);
        byEquivalence[entry.equivalenceHash].append(&entry);
    }
    DiffResult result;
    QSet<QString> claimed;
    for (const auto& remoteEntry : remote.songs) {
        // Say local holds a, b and c. Remote a with another content hash is an update; remote z
        // with b's equivalence hash is a match that claims b; remote d, unknown both ways, is an
        // addition; c stays unclaimed and is listed for removal.
        if (const auto found = byIdentifier.constFind(remoteEntry.identifier); found != byIdentifier.cend()) {
            claimed.insert(remoteEntry.identifier);
            if ((*found)->contentHash != remoteEntry.contentHash)
                result.songsToUpdate.append(remoteEntry);
        } else if (const auto equivalent = byEquivalence.constFind(remoteEntry.equivalenceHash);
                   equivalent != byEquivalence.cend() && !equivalent->isEmpty()) {
            const QString& localIdentifier = equivalent->first()->identifier;
            claimed.insert(localIdentifier);
            result.equivalentMatches.append({localIdentifier, remoteEntry});
        } else {
            result.songsToAdd.append(remoteEntry);
        }
    }
    for (const auto& entry : local.songs) {
        if (!claimed.contains(entry.identifier))
            result.songsToRemove.append(entry.identifier);
    }
    return result;
}

BidirectionalDiffResult bidirectionalDiff(const LibraryManifest& local, const LibraryManifest& remote,
                                          const std::optional<QSet<QString>>& baseline)
{
    const QSet<QString> known = baseline.value_or(QSet<QString>());
    // Both searches use the old baseline; only the copy in the result grows, and no identifier is
    // taken out of it.
    BidirectionalDiffResult result{newOn(local, remote, known), newOn(remote, local, known), known};
    result.updatedBaseline.unite(entryValues(local.songs, &SongManifestEntry::identifier));
    result.updatedBaseline.unite(entryValues(remote.songs, &SongManifestEntry::identifier));
    return result;
}

QList<SongManifestEntry> songsMissingLocally(const LibraryManifest& local, const LibraryManifest& remote)
{
    if (librariesMatch(local, remote))
        return {};
    return newOn(remote, local, {});
}

bool librariesMatch(const LibraryManifest& one, const LibraryManifest& other)
{
    return one.libraryHash == other.libraryHash;
}

qint64 estimatedTransferBytes(const QList<SongManifestEntry>& entries, double averageMegabytes)
{
    // Bytes per song are cut to a whole number before multiplying: 1.5 MB gives 1572864, and three
    // songs 4718592.
    return static_cast<qint64>(averageMegabytes * 1048576.0) * entries.size();
}

double estimatedTransferTime(const QList<SongManifestEntry>& entries, double averageMegabytes,
                             double megabytesPerSecond)
{
    // In seconds: 100 songs of 8 MB at 20 MB/s take 40. The rate must not be zero, or the result
    // is infinite, or NaN for no entries.
    return averageMegabytes * static_cast<double>(entries.size()) / megabytesPerSecond;
}

} // namespace Tolva::ManifestDiffer
