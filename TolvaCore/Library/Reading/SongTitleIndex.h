#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace Tolva {

// Every song's identifier with its title folded as the database folds it for search
// (`searchable_string`), taken at one library version: a keystroke scans it in memory instead of
// asking the database. It holds no song: 100,000 songs built cost some 650 MB.
class SongTitleIndex {
public:
    struct Entry {
        QString foldedTitle;
        QString identifier;
    };

    SongTitleIndex(std::uint64_t version, std::vector<Entry> entries);

    std::uint64_t version() const { return version_; }
    std::size_t size() const { return entries_.size(); }
    // The identifiers of the songs whose folded title contains the folded query, in row order; as the
    // database's substring search answers.
    std::vector<QString> identifiersContaining(const QString& foldedQuery) const;

private:
    std::uint64_t version_;
    std::vector<Entry> entries_;
};

} // namespace Tolva
