/*
 * Supplies the message for each export failure, so that callers name only the case and, for a
 * date, the field whose value was not valid.
 */
#include "TolvaCore/Library/Export/LibraryExportError.h"

namespace Tolva {

LibraryExportError LibraryExportError::invalidDate(const QString& field)
{
    return LibraryExportError(LibraryExportErrorCode::invalidDate, QStringLiteral("\"%1\" is not a valid date").arg(field));
}

LibraryExportError LibraryExportError::playlistsUnavailable()
{
    return LibraryExportError(LibraryExportErrorCode::playlistsUnavailable,
                              QStringLiteral("the library's playlists are not available yet"));
}

} // namespace Tolva
