#pragma once

#include "Tolva/Browse/Search/SearchSongGroups.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tolva {

// The songs a search lists, in order, each known by its place in the songs' groups, or by its identifier
// when it was read since them: a one-letter search of a large library lists hundreds of thousands of
// songs without a copy of each identifier, which the GUI thread would also have to let go. Immutable
// once made; any thread.
class SearchSongList {
public:
    SearchSongList() = default;
    // Songs known by identifier alone.
    SearchSongList(std::vector<QString> identifiers);
    // `entries` are places in `groups`, or ~i for `others[i]`.
    SearchSongList(std::shared_ptr<const SearchSongGroups> groups, std::vector<std::int32_t> entries, std::vector<QString> others);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    QString at(std::size_t position) const;
    // The identifiers at positions [from, to).
    std::vector<QString> slice(std::size_t from, std::size_t to) const;
    std::vector<QString> all() const { return slice(0, size()); }

private:
    std::shared_ptr<const SearchSongGroups> groups_;
    std::vector<std::int32_t> entries_;
    std::vector<QString> others_;
};

} // namespace Tolva
