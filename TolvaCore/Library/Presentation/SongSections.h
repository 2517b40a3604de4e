#pragma once

#include "TolvaKernel/LibraryDatabase/BrowseQueries.h"

#include <QStringList>

#include <cstddef>
#include <vector>

namespace Tolva {

class IndexedCollation;

// The visible songs in the order of BrowseQueries::songSortKeys, cut into the collation's sections by
// their key with its leading article stripped: per section, each song's identifier, stripped key and
// row, in that order.
struct SongSections {
    explicit SongSections(std::size_t sectionCount)
        : identifiers(sectionCount), collationStrings(sectionCount), rows(sectionCount)
    {}
    std::vector<QStringList> identifiers;
    std::vector<QStringList> collationStrings;
    std::vector<std::vector<qint64>> rows;
};

// Reads the songs on the calling thread while the CPU pool makes their texts and sections, a slice of
// rows at a time: on a large library making a million pairs of texts, most of the time, overlaps the
// read instead of following it. Throws what the read throws.
SongSections sectionSongs(const BrowseQueries& browse, const IndexedCollation& collation);

} // namespace Tolva
