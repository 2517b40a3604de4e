#pragma once

#include <string>

namespace SQLite {
class Statement;
}

namespace Tolva {

struct SongRecord;

// The columns of a song row computed from its texts, made in C++ when the row is written: the same
// functions the schema's SQL functions call, fed the same UTF-8 the row stores, so the values are
// those the database would compute. Computing them here spares the insert its SQL function calls and
// the second pass over the sortable title that the SQL form makes.
struct DerivedSongColumns {
    std::string searchableString; // unicode_searchable(COALESCE(title, ''))
    std::string sortableTitle;    // unicode_sortable_transform(COALESCE(title, ''))
    std::string titleOrderKey;    // unicode_title_order_key(sortable_title, album artist or artist, album)

    // Uses the collator of the calling thread.
    static DerivedSongColumns of(const SongRecord& record);

    // Binds the three values to the parameters from `first` on, in the order of
    // LibrarySchema::derivedColumnNames. The statement reads them where they are: this object must
    // outlive its next step.
    void bind(SQLite::Statement& statement, int first) const;
};

} // namespace Tolva
