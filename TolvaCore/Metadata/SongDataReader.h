#pragma once

#include "TolvaCore/Metadata/SongDataContainer.h"

#include "VeskKitCore/Error.h"

#include <QString>

namespace Tolva {

enum class MetadataReadErrorCode {
    // No file at the path, or its attributes cannot be read.
    notFound,
    // Neither TagLib nor FFmpeg finds audio in it (empty, truncated, corrupt or not audio at all).
    notAudio,
};
using MetadataReadError = VeskKitCore::ErrorOf<MetadataReadErrorCode>;

// Reads one audio file into a song-data record: TagLib's tags and audio properties first, FFmpeg only
// for a file whose duration or format TagLib cannot tell, then the file system's size and birth time.
// The path is already free of symbolic links. Throws MetadataReadError; safe on any thread.
SongDataContainer readSongData(const QString& path);

// The record's fields that come from a tag dictionary (tags, numbers, gains, lyrics, dates).
void applyTagDictionary(const QVariantMap& tags, SongDataContainer& record);

} // namespace Tolva
