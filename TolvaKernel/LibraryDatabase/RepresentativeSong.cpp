#include "TolvaKernel/LibraryDatabase/RepresentativeSong.h"

#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

namespace Tolva {

RepresentativeSong::Reader::Reader(const SQLite::Statement& statement) : folderPath_(StoredSongURL::musicFolderPath())
{
    const RowCoding::ColumnIndex columns(statement);
    id_ = columns["representative_song_id"];
    assetURL_ = columns["representative_asset_url"];
    filename_ = columns["representative_filename"];
    isSystemLibraryItem_ = columns["representative_is_system_library_item"];
}

RepresentativeSong RepresentativeSong::Reader::read(const SQLite::Statement& row) const
{
    const bool isSystemLibraryItem = RowCoding::optionalInteger(row, isSystemLibraryItem_) == 1;
    return {RowCoding::optionalText(row, id_),
            StoredSongURL::resolve(folderPath_, isSystemLibraryItem, RowCoding::optionalText(row, filename_),
                                   RowCoding::optionalText(row, assetURL_))};
}

} // namespace Tolva
