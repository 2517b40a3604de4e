#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace Tolva {

struct SongManifestEntry;

// How sync bookkeeping, flag rows and the planner recognise one song on another machine: normalised
// texts, a duration and a track number, matched with a tolerance. An immutable value; any thread.
struct SongFuzzyIdentity {
    static constexpr double durationTolerance = 3.0;

    // Normalises the texts; a track number of 0 means none.
    SongFuzzyIdentity(const std::optional<QString>& title, const std::optional<QString>& artist,
                      const std::optional<QString>& album, double duration, qint64 trackNumber);
    // From an entry's title, artist, album, duration and track number.
    static SongFuzzyIdentity fromEntry(const SongManifestEntry& entry);

    QString normalizedTitle;
    QString normalizedArtist;
    QString normalizedAlbum;
    double duration = 0;
    std::optional<qint64> trackNumber;

    // "title|artist|album"; duration and track number are not part of it.
    QString fuzzyKey() const;
    // "title|artist": a coarser key to group candidates by.
    QString bucketKey() const;
    // A title, an artist and a positive duration; anything less matches nothing.
    bool isMatchable() const;
    // Equal title and artist, equal albums when both have one, durations at most 3 s apart, equal track
    // numbers when both have one.
    bool matches(const SongFuzzyIdentity& other) const;

    bool operator==(const SongFuzzyIdentity& other) const = default;
};

size_t qHash(const SongFuzzyIdentity& identity, size_t seed = 0) noexcept;

// A reference to a song on the machine that made it: its fuzzy key and, when known, its identifier there.
struct SongIdentityRef {
    QString fuzzyKey;
    std::optional<QString> hintIdentifier;

    // The entry's fuzzy key, its identifier as the hint.
    static SongIdentityRef fromEntry(const SongManifestEntry& entry);

    // "fuzzyKey" always; "hintIdentifier" only when present.
    QJsonObject toJson() const;
    // Empty when "fuzzyKey" is missing or not text, or "hintIdentifier" is there but not text.
    static std::optional<SongIdentityRef> fromJson(const QJsonObject& object);

    bool operator==(const SongIdentityRef& other) const = default;
};

size_t qHash(const SongIdentityRef& reference, size_t seed = 0) noexcept;

} // namespace Tolva
