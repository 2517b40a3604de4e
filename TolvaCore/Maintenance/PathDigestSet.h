#pragma once

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tolva {

// A set of paths kept as 128-bit digests (two independently seeded 64-bit hashes) in one sorted
// array: 16 bytes a path instead of its text and a hash node. Two paths would have to agree in both
// hashes to be taken for one, which at a million paths is about as likely as a disk's undetected
// bit error, so a hit needs no second look at the text.
//
// Built on one thread, sealed, then only read; not safe to insert into while another thread reads.
class PathDigestSet {
public:
    void reserve(std::size_t count) { digests_.reserve(count); }
    void insert(QStringView path);
    // Sorts the digests; contains() answers only after it.
    void seal();
    bool contains(QStringView path) const;
    std::size_t size() const { return digests_.size(); }

private:
    struct Digest {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        auto operator<=>(const Digest&) const = default;
    };
    static Digest digestOf(QStringView path);

    std::vector<Digest> digests_;
    bool sealed_ = false;
};

} // namespace Tolva
