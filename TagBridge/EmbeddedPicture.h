#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tolva {

// The first picture embedded in an audio file's tags: the first ID3v2 "APIC" frame (MP3, WAV, AIFF) or
// the first MP4 "covr" item. None when there is none or the file cannot be read. Never throws; any
// thread (each call opens its own file).
namespace EmbeddedPicture {

std::optional<QByteArray> read(const QString& path);
// The same for a file held in memory; `extension` ("mp3", "m4a", "wav", "aiff", ...) names its format.
std::optional<QByteArray> readFromBytes(const QByteArray& fileBytes, const QString& extension);

} // namespace EmbeddedPicture
} // namespace Tolva
