#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tolva {

// The picture embedded in an audio file's tags, exactly as stored: the front cover, else the first
// picture, of the ID3v2 "APIC" frames (MP3, WAV, AIFF), the FLAC picture blocks, the Xiph comment's
// pictures (Ogg Vorbis, Opus), or the first MP4 "covr" item. The format follows the extension
// ("mp3", "m4a", "flac", "ogg", "opus", ...). Never throws; any thread (each call opens its own file).
// The bytes are untrusted: callers decode them within their own bounds.
namespace EmbeddedPicture {

// None when there is none or the file cannot be read.
std::optional<QByteArray> read(const QString& path);
// The same for a file held in memory; `extension` names its format.
std::optional<QByteArray> readFromBytes(const QByteArray& fileBytes, const QString& extension);

// Adds the image as a front cover after the file's pictures (clear first to replace) and saves.
// False when the file cannot be opened or saved, or its format holds no pictures (an MP4 without tags).
bool add(const QByteArray& image, const QString& path);
// Removes every picture and saves; false when the file cannot be opened or saved.
bool clear(const QString& path);

} // namespace EmbeddedPicture
} // namespace Tolva
