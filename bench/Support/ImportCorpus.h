#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace BenchSupport {

// A folder of audio files shaped like a user's rips: albums of 10–20 songs in eight formats (MP3, AAC,
// FLAC, Vorbis, Opus, WAV, AIFF, WMA), each album with a front cover of its own (a 600×600 JPEG),
// artists, albums and titles with long and non-ASCII names. The short sounds are made by ffmpeg once,
// the files from them by TagLib. Returns the files made, or none when something failed.
QStringList makeImportCorpus(const QString& folder, std::size_t songs, std::uint32_t seed, const QString& workFolder);

// The audio files below `folder`, sorted.
QStringList filesBelow(const QString& folder);

} // namespace BenchSupport
