#pragma once

#include "VeskKitCore/Error.h"

#include <QString>

namespace Tolva {

enum class LibraryExportErrorCode {
    invalidDate,          // a date that is not a point in time
    playlistsUnavailable, // the library has no list manager yet, so its playlists are unknown
};

// Why the library could not be written out for a nearby device (its JSON text or its snapshot). The
// partial result is dropped: a peer never receives a library with pieces missing.
class LibraryExportError : public VeskKitCore::ErrorOf<LibraryExportErrorCode> {
public:
    using ErrorOf::ErrorOf;

    static LibraryExportError invalidDate(const QString& field);
    static LibraryExportError playlistsUnavailable();
};

} // namespace Tolva
