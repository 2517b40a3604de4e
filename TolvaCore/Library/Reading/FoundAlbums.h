#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// The albums a search found, in the order found. Found in the copy of the album rows a launch before
// saved, they are held as places in that copy and an album object is made (or taken from the library's
// identity map) only when a page of them is read: a one-letter search of a large library costs a scan,
// not tens of thousands of albums. Found otherwise, they are the albums themselves.
//
// An album whose page is read once the library is gone is missing from that page. Copies share what
// they hold; any thread.
class FoundAlbums {
public:
    // What a list of results shows of an album without making it.
    struct Summary {
        std::optional<QString> title;
        std::optional<QString> artistName;
        bool isCompilation = false;
    };

    // The albums found, read by position; immutable.
    class Rows {
    public:
        virtual ~Rows() = default;
        virtual std::size_t size() const = 0;
        virtual Summary summaryAt(std::size_t position) const = 0;
        // The albums at the positions given, one each in their order: none where it cannot be made.
        virtual AlbumList make(const std::vector<std::uint32_t>& positions) const = 0;
        // See FoundAlbums::namesArtists().
        virtual bool namesArtists() const { return false; }
    };

    FoundAlbums() = default;
    // Albums made already.
    FoundAlbums(AlbumList albums);
    explicit FoundAlbums(std::shared_ptr<const Rows> rows);

    std::size_t size() const { return order_ ? order_->size() : rows_ ? rows_->size() : 0; }
    bool empty() const { return size() == 0; }
    Summary summaryAt(std::size_t position) const { return rows_->summaryAt(rowOf(position)); }
    // The albums at positions [offset, offset + count), one each: none where it cannot be made.
    AlbumList page(std::size_t offset, std::size_t count) const;
    // Every album that can be made: for callers that hand the whole list on.
    AlbumList all() const;
    // Whether every artist these albums name (a compilation's aside) is one of the library's artists, as
    // it is when they were read from rows that answer for the songs as they are: their artists can then
    // be made without asking the database whether each exists.
    bool namesArtists() const { return rows_ && rows_->namesArtists(); }
    // The same albums in another order: position i of the result is position order[i] of this one.
    FoundAlbums reordered(std::vector<std::uint32_t> order) const;

private:
    std::uint32_t rowOf(std::size_t position) const { return order_ ? (*order_)[position] : std::uint32_t(position); }

    std::shared_ptr<const Rows> rows_;
    std::shared_ptr<const std::vector<std::uint32_t>> order_;
};

} // namespace Tolva
