/*
 * Computes song keys from normalised texts, so that spelling differences in case, accents or
 * spacing do not change them. The equivalence hash prepares its five components and passes them to
 * StableHash::hash, which digests them in order; songKey joins its parts as readable text instead.
 * Component order and separators are part of the result, so machines must agree on them.
 */
#include "TolvaKernel/Sync/StableHash.h"

#include "TolvaKernel/Crypto/Sha256.h"
#include "TolvaKernel/Sync/StringNormalization.h"

#include <cmath>

namespace Tolva {

namespace StableHash {

namespace {

template <class Components>
QString digestOf(const Components& components)
{
    // Ending each component with a zero byte keeps boundaries apart: "ab", "c" and "a", "bc" give
    // different input to the digest.
    static constexpr char separator = '\0';
    Sha256 digest;
    for (const auto& component : components) {
        if (component)
            digest.add(QStringView(*component));
        digest.add(QByteArrayView(&separator, 1));
    }
    return digest.hex(8);
}

} // namespace

QString hash(const QList<std::optional<QString>>& components)
{
    return digestOf(components);
}

QString hash(std::initializer_list<std::optional<QString>> components)
{
    return digestOf(components);
}

QString songKey(const std::optional<QString>& title, const std::optional<QString>& artist,
                const std::optional<QString>& album, std::optional<qint64> trackNumber)
{
    const QChar bar = QLatin1Char('|');
    // Without a track number the key still ends in a bar. A track number of 0 is written as "0"
    // here, whereas the equivalence hash treats it as none.
    return StringNormalization::normalize(title) + bar + StringNormalization::normalize(artist) + bar +
           StringNormalization::normalize(album) + bar + (trackNumber ? QString::number(*trackNumber) : QString());
}

} // namespace StableHash

namespace EquivalenceHashComputation {

namespace {

std::optional<QString> durationBucket(double duration)
{
    // 200 s gives 66 and 201 s gives 67, so close durations on either side of a boundary hash
    // differently.
    const double bucket = std::trunc(duration / 3.0);
    // 2^63 itself does not fit; every double below it that is whole does.
    if (!std::isfinite(bucket) || bucket >= 9223372036854775808.0 || bucket < -9223372036854775808.0)
        return std::nullopt;
    return QString::number(static_cast<qint64>(bucket));
}

} // namespace

QString hash(const std::optional<QString>& title, const std::optional<QString>& album,
             const std::optional<QString>& artist, double duration, qint64 trackNumber)
{
    return StableHash::hash({StringNormalization::normalize(title), StringNormalization::normalize(album),
                             StringNormalization::normalize(artist),
                             trackNumber == 0 ? std::nullopt : std::optional(QString::number(trackNumber)),
                             durationBucket(duration)});
}

} // namespace EquivalenceHashComputation
} // namespace Tolva
