/*
 * Serves search results as albums through a Rows source, of which MadeAlbums is the one for albums
 * that already exist. A FoundAlbums is that shared source plus an optional order; page()
 * translates positions through the order before asking the source to make albums.
 */
#include "TolvaCore/Library/Reading/FoundAlbums.h"

#include "TolvaModel/Entities/Album.h"

#include <algorithm>

namespace Tolva {

namespace {

// Making albums here only copies pointers out of the list.
class MadeAlbums final : public FoundAlbums::Rows {
public:
    explicit MadeAlbums(AlbumList albums) : albums_(std::move(albums)) {}
    std::size_t size() const override { return albums_.size(); }
    FoundAlbums::Summary summaryAt(std::size_t position) const override
    {
        const Album& album = *albums_[position];
        return {album.title(), album.artistName(), album.isCompilation()};
    }
    AlbumList make(const std::vector<std::uint32_t>& positions) const override
    {
        AlbumList albums;
        albums.reserve(positions.size());
        for (const std::uint32_t position : positions)
            albums.push_back(albums_[position]);
        return albums;
    }

private:
    const AlbumList albums_;
};

} // namespace

FoundAlbums::FoundAlbums(AlbumList albums) : FoundAlbums(std::make_shared<const MadeAlbums>(std::move(albums))) {}

FoundAlbums::FoundAlbums(std::shared_ptr<const Rows> rows) : rows_(std::move(rows)) {}

AlbumList FoundAlbums::page(std::size_t offset, std::size_t count) const
{
    if (offset >= size() || count == 0)
        return {};
    // Clamping against what is left keeps offset + count from overflowing: size 10, offset 8,
    // count 5 ends at 10.
    const std::size_t end = offset + std::min(count, size() - offset);
    std::vector<std::uint32_t> positions;
    positions.reserve(end - offset);
    for (std::size_t position = offset; position < end; ++position)
        positions.push_back(rowOf(position));
    return rows_->make(positions);
}

AlbumList FoundAlbums::all() const
{
    AlbumList albums = page(0, size());
    // page() keeps a null for an album that cannot be made; here those are dropped, so positions
    // may shift.
    albums.erase(std::remove(albums.begin(), albums.end(), nullptr), albums.end());
    return albums;
}

FoundAlbums FoundAlbums::reordered(std::vector<std::uint32_t> order) const
{
    FoundAlbums result(rows_);
    // Composes the two orders so that one lookup suffices: held {2, 0, 1} reordered by {1, 2}
    // becomes {0, 1}.
    if (order_)
        for (std::uint32_t& position : order)
            position = (*order_)[position];
    result.order_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(order));
    return result;
}

} // namespace Tolva
