#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// The songs a search found, held as their identifiers in the order found: a song object is made (or
// taken from the library's identity map) only when a page of them is read, so a one-letter search of a
// large library costs a scan, not tens of thousands of songs. Reading a page reads the database for the
// songs not held already; it answers on the calling thread, like the library's other reads.
//
// An identifier the library no longer knows (a song deleted since, and no longer held) is left out of
// its page; a screen searches again when the library announces a change. Pages read once the library
// is gone are empty. Copies share the identifiers; any thread.
class FoundSongs {
public:
    // Makes the songs of the identifiers given, in their order, leaving out the unknown ones.
    using Materializer = std::function<SongList(const std::vector<QString>&)>;

    // Where the songs found lie in library row order (their rowids, in the order found), at the library
    // version the search read them at.
    struct Rows {
        std::uint64_t version = 0;
        std::vector<std::int64_t> rowids;
    };

    // The identifiers found, read by position; immutable. A search over an index holds positions in it
    // rather than a copy of each identifier.
    class Identifiers {
    public:
        virtual ~Identifiers() = default;
        virtual std::size_t size() const = 0;
        virtual QString at(std::size_t position) const = 0;
        // The rows of every identifier, when the search holds them (see FoundSongs::rows()).
        virtual std::optional<Rows> rows() const { return std::nullopt; }
    };

    FoundSongs() = default;
    FoundSongs(std::vector<QString> identifiers, Materializer materializer);
    FoundSongs(std::shared_ptr<const Identifiers> identifiers, Materializer materializer);

    std::size_t size() const { return identifiers_ ? identifiers_->size() : 0; }
    bool empty() const { return size() == 0; }
    // Every identifier, copied.
    std::vector<QString> identifiers() const { return slice(0, size()); }
    QString identifierAt(std::size_t position) const { return identifiers_->at(position); }
    // The songs' rows, when the search found them in an index read at one library version: what else
    // was read at that version can be matched by them without copying each identifier. None otherwise.
    std::optional<Rows> rows() const { return identifiers_ ? identifiers_->rows() : std::nullopt; }

    // The songs at positions [offset, offset + count) of the identifiers.
    SongList page(std::size_t offset, std::size_t count) const;
    // The first song that can still be made, else none.
    SongPtr first() const;
    // Every song: for callers that hand the whole list on (a queue, an intent).
    SongList all() const { return page(0, size()); }

private:
    std::vector<QString> slice(std::size_t from, std::size_t to) const;

    std::shared_ptr<const Identifiers> identifiers_;
    Materializer materializer_;
};

} // namespace Tolva
