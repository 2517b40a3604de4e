#include "TolvaCore/Library/Reading/FoundSongs.h"

#include <algorithm>

namespace Tolva {

FoundSongs::FoundSongs(std::vector<QString> identifiers, Materializer materializer)
    : identifiers_(std::make_shared<const std::vector<QString>>(std::move(identifiers))),
      materializer_(std::move(materializer))
{
}

const std::vector<QString>& FoundSongs::identifiers() const
{
    static const std::vector<QString> none;
    return identifiers_ ? *identifiers_ : none;
}

SongList FoundSongs::page(std::size_t offset, std::size_t count) const
{
    if (offset >= size() || count == 0 || !materializer_)
        return {};
    const auto begin = identifiers_->begin() + std::ptrdiff_t(offset);
    const auto end = begin + std::ptrdiff_t(std::min(count, size() - offset));
    if (offset == 0 && end == identifiers_->end())
        return materializer_(*identifiers_);
    return materializer_(std::vector<QString>(begin, end));
}

SongPtr FoundSongs::first() const
{
    // Removed songs leave gaps; a small page at a time finds the first one left.
    constexpr std::size_t probe = 16;
    for (std::size_t offset = 0; offset < size(); offset += probe) {
        if (const SongList songs = page(offset, probe); !songs.empty())
            return songs.front();
    }
    return nullptr;
}

} // namespace Tolva
