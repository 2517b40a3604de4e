/*
 * Maps library sections to their stored names and back. The reverse direction tries each listed
 * section through the forward one, so each name is written in one place; a new section needs both
 * a case in the switch and an entry in the list, or it can't be read back.
 */
#include "TolvaModel/Library/LibrarySection.h"

namespace Tolva {

QString rawValue(LibrarySection section)
{
    switch (section) {
    case LibrarySection::songs: return QStringLiteral("Songs");
    case LibrarySection::albums: return QStringLiteral("Albums");
    case LibrarySection::artists: return QStringLiteral("Artists");
    case LibrarySection::playlists: return QStringLiteral("Playlists");
    case LibrarySection::genres: return QStringLiteral("Genres");
    case LibrarySection::composers: return QStringLiteral("Composers");
    case LibrarySection::years: return QStringLiteral("Years");
    }
    return QString();
}

std::optional<LibrarySection> librarySectionFromRawValue(const QString& text)
{
    for (LibrarySection section : allLibrarySections()) {
        if (rawValue(section) == text)
            return section;
    }
    return std::nullopt;
}

// The list follows the enum's declaration order, and the reference stays valid because the vector
// is static.
const std::vector<LibrarySection>& allLibrarySections()
{
    static const std::vector<LibrarySection> all{LibrarySection::songs,     LibrarySection::albums,
                                                 LibrarySection::artists,   LibrarySection::playlists,
                                                 LibrarySection::genres,    LibrarySection::composers,
                                                 LibrarySection::years};
    return all;
}

} // namespace Tolva
