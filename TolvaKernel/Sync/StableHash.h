#pragma once

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

namespace Tolva {

// Keys that two machines compute alike for one song without talking to each other. Pure; any thread.
namespace StableHash {

// The first 8 bytes of SHA-256 over each component's UTF-8 followed by one zero byte, as 16 lowercase
// hexadecimal digits; an absent component hashes like an empty one.
QString hash(const QList<std::optional<QString>>& components);
// The same for a list written in place, without making a QList of it.
QString hash(std::initializer_list<std::optional<QString>> components);

// "title|artist|album|track" of the normalised texts, the track number in decimal or nothing; plain text.
QString songKey(const std::optional<QString>& title, const std::optional<QString>& artist,
                const std::optional<QString>& album, std::optional<qint64> trackNumber);

} // namespace StableHash

namespace EquivalenceHashComputation {

// The hash of the normalised title, album and artist, the track number (0 means none) and the duration
// in 3-second buckets. A duration that is not finite or whose bucket does not fit 64 bits has no bucket.
QString hash(const std::optional<QString>& title, const std::optional<QString>& album,
             const std::optional<QString>& artist, double duration, qint64 trackNumber);

} // namespace EquivalenceHashComputation
} // namespace Tolva
