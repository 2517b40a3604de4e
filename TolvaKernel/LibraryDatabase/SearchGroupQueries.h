#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Tolva {

// A song as the search files it under its album and artist: its identifier and title, the texts of its
// groups and its place in them, and no more.
struct SearchGroupRow {
    QString identifier;
    QString title;
    std::optional<QString> albumTitle;
    std::optional<QString> albumArtist;
    std::optional<QString> artist;
    int disc = 0;
    int track = 0;
    std::int64_t order = 0; // its place in library row order
    bool operator==(const SearchGroupRow& other) const = default;
};

// The light reads the search's groups are made from: eight columns of the songs table, no song object.
// Each call is one read on the caller's thread and throws LibraryDatabaseError.
class SearchGroupQueries {
public:
    explicit SearchGroupQueries(const DatabaseAccess& access) : access_(access) {}

    // Every stored song in row order. Songs of an album mostly lie together: neighbours with equal
    // texts share one copy of them.
    std::vector<SearchGroupRow> allRows() const;
    // The stored rows of these songs, in no particular order; those gone are left out.
    std::vector<SearchGroupRow> rowsOf(const QList<QString>& identifiers) const;

private:
    const DatabaseAccess& access_;
};

} // namespace Tolva
