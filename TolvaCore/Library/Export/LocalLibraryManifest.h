#pragma once

#include "TolvaKernel/Sync/LibraryManifest.h"

#include "TolvaModel/Entities/EntityPointers.h"

namespace Tolva {

class Library;

// The manifest of this library that nearby devices compare theirs with.
namespace LocalLibraryManifest {

// One entry per song in the library's order (hidden songs only when asked), the library hash of the
// entries, the counts of songs, albums and artists, and this device's sharing identifier. Built from the
// library's sorted sections, one snapshot, on the calling thread (never the GUI thread: it reads every
// song). A library that cannot be read throws LibraryError: never an empty manifest.
LibraryManifest make(Library& library, bool includeHidden);

// The same from given songs and counts (any thread).
LibraryManifest make(const SongList& songs, qint64 albumCount, qint64 artistCount, bool includeHidden,
                     const QString& peerIdentifier);

// "sharingIdentifier" of the settings; a new random one, not stored, while it holds nothing.
QString sharingIdentifier();

} // namespace LocalLibraryManifest

} // namespace Tolva
