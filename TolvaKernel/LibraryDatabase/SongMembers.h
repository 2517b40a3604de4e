#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>

#include <compare>
#include <cstdint>
#include <vector>

namespace Tolva {

// A song's identifier reduced to 16 bytes, for lists that remember which of their groups each song is
// in without keeping a text per song. Two identifiers share a digest with a chance of about 2^-128.
struct SongDigest {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    auto operator<=>(const SongDigest&) const = default;

    static SongDigest of(QByteArrayView utf8)
    {
        return {std::uint64_t(qHashBits(utf8.data(), std::size_t(utf8.size()), 0x9e3779b97f4a7c15u)),
                std::uint64_t(qHashBits(utf8.data(), std::size_t(utf8.size()), 0xc2b2ae3d27d4eb4fu))};
    }
    static SongDigest of(const QString& identifier) { return of(QByteArrayView(identifier.toUtf8())); }
};

// Which group of a listing each song it read is in, by the group's name (an album's title as the song
// spells it, an artist's name): numbers into `names`, each name once.
struct SongMembers {
    struct Member {
        SongDigest song;
        std::uint32_t name = 0;
    };
    std::vector<Member> songs;
    std::vector<QString> names;
};

} // namespace Tolva
