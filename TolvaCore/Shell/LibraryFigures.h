#pragma once

#include <QtGlobal>

namespace Tolva {

// The library's figures shown atop the settings and written into the diagnostics.
struct LibraryFigures {
    qint64 songs = 0;
    qint64 artists = 0;
    qint64 albums = 0;
    qint64 playlists = 0;
    double seconds = 0;
    qint64 bytes = 0;
};

} // namespace Tolva
