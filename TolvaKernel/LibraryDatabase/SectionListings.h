#pragma once

#include "TolvaKernel/LibraryDatabase/BrowseQueries.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <vector>

namespace Tolva::SectionListings {

// The distinct album and artist names the browse sections list, each read from the listing index
// (never the song rows) and ordered by sort keys collated once per distinct name: grouping and ordering
// inside SQLite sorted every song and collated both texts again at every comparison. Run inside a read.

// The statements the listings read: each names only columns the listing index holds.
extern const char* const artistStatement;
extern const char* const albumStatement;

// BrowseQueries::artistNames: every valid artist (GroupingSQL::validArtists) in the order of COLLATE
// unicode_sortable; names that collate alike come in code-unit order.
std::vector<QString> artistNames(SQLite::Database& db);

// BrowseQueries::albumKeysSortedByTitle: one entry per album key (GroupingSQL::albumKey) with the title
// of its first song in the index's order, in the order of COLLATE unicode_sortable on the title; titles
// that collate alike come in the order of their album keys' code units.
std::vector<BrowseQueries::AlbumKeyAndTitle> albumsByTitle(SQLite::Database& db);

} // namespace Tolva::SectionListings
