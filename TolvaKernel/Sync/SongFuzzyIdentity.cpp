/*
 * Turns a song's texts, duration and track number into an identity that can be recognised on
 * another machine. The constructor normalises the texts once, so the keys, matches() and the hash
 * work on the stored fields directly. matches() is looser than operator== and not transitive:
 * durations of 100, 103 and 106 s match in neighbouring pairs, but the first and last do not.
 * SongIdentityRef carries the fuzzy key and an optional identifier through JSON.
 */
#include "TolvaKernel/Sync/SongFuzzyIdentity.h"

#include "TolvaKernel/Sync/LibraryManifest.h"
#include "TolvaKernel/Sync/StringNormalization.h"

#include <QJsonValue>

#include <cmath>

namespace Tolva {

SongFuzzyIdentity::SongFuzzyIdentity(const std::optional<QString>& title, const std::optional<QString>& artist,
                                     const std::optional<QString>& album, double duration, qint64 trackNumber)
    : normalizedTitle(StringNormalization::normalize(title)),
      normalizedArtist(StringNormalization::normalize(artist)),
      normalizedAlbum(StringNormalization::normalize(album)),
      duration(duration),
      trackNumber(trackNumber == 0 ? std::nullopt : std::optional(trackNumber))
{
}

SongFuzzyIdentity SongFuzzyIdentity::fromEntry(const SongManifestEntry& entry)
{
    return SongFuzzyIdentity(entry.title, entry.artistName, entry.albumTitle, entry.duration, entry.trackNumber);
}

QString SongFuzzyIdentity::fuzzyKey() const
{
    return bucketKey() + QLatin1Char('|') + normalizedAlbum;
}

// Identities that match share this key, since matches() demands equal title and artist. Their
// fuzzyKey() may still differ, when one has an album and the other has none.
QString SongFuzzyIdentity::bucketKey() const
{
    return normalizedTitle + QLatin1Char('|') + normalizedArtist;
}

bool SongFuzzyIdentity::isMatchable() const
{
    // A NaN duration is not greater than 0, so it never matches either.
    return !normalizedTitle.isEmpty() && !normalizedArtist.isEmpty() && duration > 0;
}

bool SongFuzzyIdentity::matches(const SongFuzzyIdentity& other) const
{
    if (!isMatchable() || !other.isMatchable())
        return false;
    if (normalizedTitle != other.normalizedTitle || normalizedArtist != other.normalizedArtist)
        return false;
    // An empty album on either side is no evidence against a match.
    if (!normalizedAlbum.isEmpty() && !other.normalizedAlbum.isEmpty() && normalizedAlbum != other.normalizedAlbum)
        return false;
    // The negated <= also rejects a NaN difference, as two infinite durations give. 180 and 183 s
    // pass; 180 and 183.5 s do not.
    if (!(std::fabs(duration - other.duration) <= durationTolerance))
        return false;
    return !trackNumber || !other.trackNumber || *trackNumber == *other.trackNumber;
}

// Agrees with operator==, not with matches(): two identities within the tolerance usually hash
// differently, so a hash lookup cannot find tolerant matches.
size_t qHash(const SongFuzzyIdentity& identity, size_t seed) noexcept
{
    // +0.0 turns -0.0 into 0.0, so identities that compare equal hash alike.
    const double duration = identity.duration + 0.0;
    return qHashMulti(seed, identity.normalizedTitle, identity.normalizedArtist, identity.normalizedAlbum, duration,
                      identity.trackNumber.has_value(), identity.trackNumber.value_or(0));
}

SongIdentityRef SongIdentityRef::fromEntry(const SongManifestEntry& entry)
{
    return {SongFuzzyIdentity::fromEntry(entry).fuzzyKey(), entry.identifier};
}

QJsonObject SongIdentityRef::toJson() const
{
    QJsonObject object{{QStringLiteral("fuzzyKey"), fuzzyKey}};
    if (hintIdentifier)
        object.insert(QStringLiteral("hintIdentifier"), *hintIdentifier);
    return object;
}

std::optional<SongIdentityRef> SongIdentityRef::fromJson(const QJsonObject& object)
{
    const QJsonValue key = object.value(QStringLiteral("fuzzyKey"));
    const QJsonValue hint = object.value(QStringLiteral("hintIdentifier"));
    // A null hint reads like a missing one; a hint of another type rejects the whole reference.
    if (!key.isString() || !(hint.isUndefined() || hint.isNull() || hint.isString()))
        return std::nullopt;
    SongIdentityRef reference{key.toString(), std::nullopt};
    if (hint.isString())
        reference.hintIdentifier = hint.toString();
    return reference;
}

size_t qHash(const SongIdentityRef& reference, size_t seed) noexcept
{
    return qHashMulti(seed, reference.fuzzyKey, reference.hintIdentifier.has_value(),
                      reference.hintIdentifier.value_or(QString()));
}

} // namespace Tolva
