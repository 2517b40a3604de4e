/*
 * Reads the representative song's columns from grouped rows, looking up column positions and the
 * music folder once per Reader. Reading a whole song resolves its URL at once through its
 * location, while a caller holding just the location can put that off.
 */
#include "TolvaKernel/LibraryDatabase/RepresentativeSong.h"

#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

namespace Tolva {

std::optional<QUrl> RepresentativeSong::Location::url() const
{
    return StoredSongURL::resolve(folderPath, systemLibraryItem, filename, assetURL);
}

// The positions hold only for rows of a statement with this same column layout; a column it lacks
// becomes -1 and reads as absent.
RepresentativeSong::Reader::Reader(const SQLite::Statement& statement) : folderPath_(StoredSongURL::musicFolderPath())
{
    const RowCoding::ColumnIndex columns(statement);
    id_ = columns["representative_song_id"];
    assetURL_ = columns["representative_asset_url"];
    filename_ = columns["representative_filename"];
    isSystemLibraryItem_ = columns["representative_is_system_library_item"];
}

std::optional<QString> RepresentativeSong::Reader::id(const SQLite::Statement& row) const
{
    return RowCoding::optionalText(row, id_);
}

RepresentativeSong::Location RepresentativeSong::Reader::location(const SQLite::Statement& row) const
{
    // An absent flag compares unequal to 1 and so counts as false.
    return {folderPath_, RowCoding::optionalInteger(row, isSystemLibraryItem_) == 1, RowCoding::optionalText(row, filename_),
            RowCoding::optionalText(row, assetURL_)};
}

RepresentativeSong RepresentativeSong::Reader::read(const SQLite::Statement& row) const
{
    return {id(row), location(row).url()};
}

} // namespace Tolva
