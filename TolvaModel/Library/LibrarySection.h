#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// The sections of the library, in declaration order. The raw values are what "Library section
// order" stores.
enum class LibrarySection { songs, albums, artists, playlists, genres, composers, years };

QString rawValue(LibrarySection section);
// Only the seven raw values exactly as written (case-sensitive).
std::optional<LibrarySection> librarySectionFromRawValue(const QString& rawValue);
const std::vector<LibrarySection>& allLibrarySections();

} // namespace Tolva
