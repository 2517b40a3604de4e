#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibrarySection.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace Tolva {

struct WindowServices;

// The kinds of screen the compact layout shows; a screen carries its kind's name in `screenNameProperty`
// (a section's raw value for a section's root).
enum class CompactScreenKind { section, home, more, album, artist, collection, peerLibrary };

// The compact layout's screens, each made by the window's typed page factories in `services` (whose routes
// land on the compact stack); a page without a factory is a placeholder that names it. GUI thread only.
namespace CompactScreens {
inline constexpr const char* screenNameProperty = "compactScreenName";
QWidget* section(LibrarySection section, const WindowServices& services);
QWidget* home(const WindowServices& services);
QWidget* more(const std::vector<LibrarySection>& sections, const WindowServices& services);
QWidget* album(const AlbumPtr& album, const WindowServices& services);
QWidget* artist(const ArtistPtr& artist, const WindowServices& services);
QWidget* collection(const PlaylistPtr& collection, const WindowServices& services);
// The name a screen of the kind carries; a section's is its raw value.
QString screenName(CompactScreenKind kind, std::optional<LibrarySection> section = std::nullopt);
// The title a section's root starts with: its localised name.
QString sectionTitle(LibrarySection section);
} // namespace CompactScreens

} // namespace Tolva
