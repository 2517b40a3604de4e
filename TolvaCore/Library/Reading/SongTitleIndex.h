#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace Tolva {

// Every song with its title folded as the database folds it for search (`searchable_string`), taken
// at one library version. Holding the songs keeps them built, so a keystroke that matches a quarter
// of the library hands out songs instead of decoding rows.
class SongTitleIndex {
public:
    struct Entry {
        QString foldedTitle;
        SongPtr song;
    };

    SongTitleIndex(std::uint64_t version, std::vector<Entry> entries);

    std::uint64_t version() const { return version_; }
    std::size_t size() const { return entries_.size(); }
    // The songs whose folded title contains the folded query, in row order; as the database's
    // substring search answers.
    SongList songsContaining(const QString& foldedQuery) const;

private:
    std::uint64_t version_;
    std::vector<Entry> entries_;
};

} // namespace Tolva
