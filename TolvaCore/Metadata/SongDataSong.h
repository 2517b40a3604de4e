#pragma once

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Metadata/SongDataContainer.h"

namespace Tolva {

// The path by which the library finds the file again: relative to the music folder when the file lies
// inside it (both paths free of symbolic links), else the file's whole path; the bare file name when
// there is no music folder.
QString songFilename(const QUrl& assetURL);

// A new library song made from the record. Unknown track and disc numbers become 0, the songs' own
// "unknown".
ArchivableSongPtr makeSong(const SongDataContainer& record);
// The same with the filename already known (the importer's files lie in the library folder it resolved).
ArchivableSongPtr makeSong(const SongDataContainer& record, const QString& filename);

} // namespace Tolva
