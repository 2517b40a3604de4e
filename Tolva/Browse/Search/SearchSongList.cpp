/*
 * Holds songs as integers resolved to identifiers on demand: an entry of zero or more is a row
 * position in the shared groups, a negative one the complement of an index into `others_`.
 */
#include "Tolva/Browse/Search/SearchSongList.h"

#include <numeric>

namespace Tolva {

// `entries_` must be initialised before `others_`, whose move empties the identifiers.
SearchSongList::SearchSongList(std::vector<QString> identifiers) : entries_(identifiers.size()), others_(std::move(identifiers))
{
    std::iota(entries_.begin(), entries_.end(), 0);
    // Index 0 becomes −1 and 2 becomes −3, so even the first reads as negative.
    for (std::int32_t& entry : entries_)
        entry = ~entry;
}

SearchSongList::SearchSongList(std::shared_ptr<const SearchSongGroups> groups, std::vector<std::int32_t> entries,
                               std::vector<QString> others)
    : groups_(std::move(groups)), entries_(std::move(entries)), others_(std::move(others))
{
}

QString SearchSongList::at(std::size_t position) const
{
    const std::int32_t entry = entries_[position];
    return entry >= 0 ? groups_->rowAt(entry).identifier : others_[std::size_t(~entry)];
}

std::vector<QString> SearchSongList::slice(std::size_t from, std::size_t to) const
{
    std::vector<QString> identifiers;
    // `to` is exclusive and must not be below `from`, or the unsigned difference wraps.
    identifiers.reserve(to - from);
    for (std::size_t position = from; position < to; ++position)
        identifiers.push_back(at(position));
    return identifiers;
}

} // namespace Tolva
