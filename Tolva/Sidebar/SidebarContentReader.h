#pragma once

#include "Tolva/Sidebar/SidebarModel.h"

#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Library/LibrarySection.h"

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;

namespace Tolva {

class Library;
class SidebarPeerSource;
struct WindowServices;

// What the sidebar and the compact More screen list, and the pages their rows open.
namespace SidebarContentReader {

// The playlists with their counts of songs, the shown utility lists, the folder sources, whether home is on
// and whether the system music library has playlists. Reads the library and the disk: off the GUI thread.
SidebarContent read(const std::shared_ptr<Library>& library);
// The devices the nearby layer trusts, as rows. GUI thread (the nearby layer answers there).
std::vector<SidebarItem> peerItems(const SidebarPeerSource* peers);

// An optional utility list is left out while it has no songs.
bool isShown(const SmartPlaylist& list);
// Any of the library's playlists (smart ones too) by its sidebar key; none when it has gone.
PlaylistPtr playlistForKey(const std::shared_ptr<Library>& library, const QString& key);
// Reads the keyed playlist's songs with `inBackground` and hands them, when there are some, to `play` on the
// main queue.
void playPlaylist(std::weak_ptr<Library> library, const QString& key, const std::function<void(std::function<void()>)>& inBackground,
                  std::function<void(const SongList& songs)> play);
UserPlaylistPtr userPlaylistForKey(const std::shared_ptr<Library>& library, const QString& key);
SmartPlaylistPtr utilityListForKey(const std::shared_ptr<Library>& library, const QString& key);
// Hides the utility list by turning its setting off (announced once); a list without a setting stays. The
// library then lists it no more, and the screens that show lists follow.
void hideUtilityList(const std::shared_ptr<Library>& library, const QString& key);

// Runs `reload` on the GUI thread, while `receiver` lives, whenever what the rows come from changes: the
// library's playlists, the folder sources, the nearby devices or their standing (through the services'
// nearby events), home's settings.
void observeSources(QObject* receiver, const WindowServices& services, std::function<void()> reload);

// A section's root page where the window has no section factory; the shell that lists the rows gives
// it (the compact layout's section screen).
using SectionFallback = std::function<QWidget*(LibrarySection section, const WindowServices& services)>;

// The first page of the row's destination, as the part that shows it makes it (a section's, else as
// `sectionFallback` makes it); a placeholder naming the row when neither provides one. GUI thread.
QWidget* makePage(const SidebarItem& item, const WindowServices& services, const SectionFallback& sectionFallback = {});

} // namespace SidebarContentReader
} // namespace Tolva
