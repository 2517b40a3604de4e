#pragma once

#include <QString>

#include <cstddef>
#include <optional>

namespace Tolva {

// What a reference is looked up by: its title, album artist, album title and track number, kept as
// four fields. Keeping them apart (rather than joined into one text and split again) means a title
// that holds the separator can neither shift the fields nor collide with another reference.
// A value; any thread.
struct SongRefKey {
    std::optional<QString> songTitle;
    std::optional<QString> albumArtistName;
    std::optional<QString> albumTitle;
    std::optional<qint64> trackNumber;

    bool operator==(const SongRefKey& other) const = default;

    // The key as one text, for log lines: the three texts (an absent one as the empty-component
    // marker) and, when there is one, the track number in decimal, joined by the separator.
    QString text() const;

    // " ——— ": a space, three em dashes, a space.
    static const QString& separator();
    // ";;;;/// this component is empty ///;;;;"
    static const QString& componentEmpty();
};

// Not noexcept, so that hashed containers keep each key's hash instead of computing it again.
struct SongRefKeyHash {
    std::size_t operator()(const SongRefKey& key) const;
};

} // namespace Tolva
