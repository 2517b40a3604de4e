/*
 * Turns positions in a search result into songs on demand. Both constructors end with a shared
 * Identifiers source and a materializer; page() clamps the range, slice() copies just those
 * identifiers, and the materializer makes the songs.
 */
#include "TolvaCore/Library/Reading/FoundSongs.h"

#include <algorithm>

namespace Tolva {

namespace {

class ListedIdentifiers final : public FoundSongs::Identifiers {
public:
    explicit ListedIdentifiers(std::vector<QString> identifiers) : identifiers_(std::move(identifiers)) {}
    std::size_t size() const override { return identifiers_.size(); }
    QString at(std::size_t position) const override { return identifiers_[position]; }

private:
    const std::vector<QString> identifiers_;
};

} // namespace

FoundSongs::FoundSongs(std::vector<QString> identifiers, Materializer materializer)
    : FoundSongs(std::make_shared<const ListedIdentifiers>(std::move(identifiers)), std::move(materializer))
{
}

FoundSongs::FoundSongs(std::shared_ptr<const Identifiers> identifiers, Materializer materializer)
    : identifiers_(std::move(identifiers)), materializer_(std::move(materializer))
{
}

// Expects from <= to <= size(): the range is not checked here, and a reversed one would wrap the
// reserve.
std::vector<QString> FoundSongs::slice(std::size_t from, std::size_t to) const
{
    std::vector<QString> identifiers;
    identifiers.reserve(to - from);
    for (std::size_t position = from; position < to; ++position)
        identifiers.push_back(identifiers_->at(position));
    return identifiers;
}

SongList FoundSongs::page(std::size_t offset, std::size_t count) const
{
    // The size test comes first, so the subtraction below cannot wrap.
    if (offset >= size() || count == 0 || !materializer_)
        return {};
    return materializer_(slice(offset, offset + std::min(count, size() - offset)));
}

SongPtr FoundSongs::first() const
{
    // Removed songs leave gaps; a small page at a time finds the first one left.
    constexpr std::size_t probe = 16;
    // Steps by identifiers, not by songs returned: if the first 20 are gone, the page at 0 is
    // empty and the page at 16 supplies the answer.
    for (std::size_t offset = 0; offset < size(); offset += probe) {
        if (const SongList songs = page(offset, probe); !songs.empty())
            return songs.front();
    }
    return nullptr;
}

} // namespace Tolva
