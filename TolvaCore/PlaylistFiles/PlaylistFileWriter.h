#pragma once

#include <QString>

#include <vector>

namespace Tolva {

// Writes extended M3U text (UTF-8 when encoded; every line ends with a line feed).
// Pure; any thread (the helper's file queue writes what it answers).
namespace PlaylistFileWriter {

struct Item {
    QString location; // from locationFor()
    QString title;    // shown after the comma of "#EXTINF:"; line breaks become spaces
    double duration;  // seconds; anything not finite or negative is written as -1
};

QString text(const std::vector<Item>& items);

// The location line for a local file: its path relative to the music folder when it lies inside it,
// else its absolute path. Names that a location line cannot carry as they are (line breaks, blanks at
// the end) are written as a "file:" URL; a relative name starting with "#" or a blank gets "./".
QString locationFor(const QString& filePath, const QString& musicFolder);

// "#EXTINF:" seconds: whole seconds of a finite, non-negative duration, else -1.
long long extinfSeconds(double duration);

// One safe file-name component for a playlist name: no "/", NUL or line breaks, no leading ".",
// at most 120 characters; "playlist" when nothing is left.
QString safeFileName(const QString& name);

} // namespace PlaylistFileWriter

} // namespace Tolva
