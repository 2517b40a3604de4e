#pragma once

// Tiny audio files made in memory that carry one attached picture, for the artwork readers' tests and
// benchmarks. They hold just enough of each format for a tag reader, not playable audio.
#include <QByteArray>
#include <QImage>
#include <QtGlobal>

namespace Tolva::Testing {

// Appends four big-endian bytes; `bitsPerByte` 7 gives an ID3v2 sync-safe size.
void appendBigEndian32(QByteArray& bytes, quint32 value, int bitsPerByte = 8);

// An MP3 whose ID3v2.3 tag holds one front cover, followed by `silentFrames` silent MPEG frames.
QByteArray mp3WithPicture(const QByteArray& picture, const QByteArray& mimeType, int silentFrames);

// The picture encoded in the format ("PNG", "JPG").
QByteArray encodedPicture(const QImage& image, const char* format = "PNG");

// "fLaC", an empty padding block, then a front cover.
QByteArray flacWithPicture(const QByteArray& picture, const QByteArray& mimeType);

} // namespace Tolva::Testing
