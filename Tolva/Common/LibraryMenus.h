#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include "VeskKitCore/Graphics/Menu.h"

#include <QtGlobal>

class QMenu;
class QWidget;

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class LibraryMenuActions;
class SortablePlaylist;

// The row, tile or button a menu belongs to. Both calls may be empty; owners hand in closures that
// hold them weakly.
struct MenuPresenter {
    std::function<void()> refreshState;   // re-read the like and skip marks
    std::function<void(bool)> setBusy;     // true: the item is about to leave the list
};

// The parts of the item menu a caller may leave out.
enum class MenuSection { play = 0, goToArtist = 1, goToAlbum = 2, manage = 3, manageDestructive = 4 };

struct MenuRequest {
    MediaEntityPtr entity;
    PlaylistPtr collection;                 // the list the entity is shown in, if any
    std::vector<qint64> referenceIndexes;   // the rows' positions in that list's stored order
    MenuPresenter presenter;
    std::vector<MenuSection> excluded;
    bool isRemote = false;                  // the entity belongs to a nearby device's library
    std::function<void(bool changed)> completion; // true: the caller's list must be read again

    bool excludes(MenuSection section) const;
};

// The context and action menus of library items, built afresh on every call so each title, mark and
// state is the songs' state now. Actions run through the role handed in. Main thread.
class LibraryMenus {
public:
    explicit LibraryMenus(std::shared_ptr<LibraryMenuActions> actions);

    // Never null; an empty title, no image.
    std::shared_ptr<VeskKitCore::Menu> songMenu(const MenuRequest& request) const;
    std::shared_ptr<VeskKitCore::Menu> manageMenu(const MenuRequest& request, const SongList& songs,
                                                  bool leavesOutDestructive) const;
    std::shared_ptr<VeskKitCore::Menu> playMenu(const MediaEntityPtr& entity, const SongList& songs) const;
    // `hasSongs`: known already to the caller (the playlist's songs are not resolved again), else asked.
    std::shared_ptr<VeskKitCore::Menu> playlistMenu(const PlaylistPtr& playlist, const MenuPresenter& presenter,
                                                    std::optional<bool> hasSongs = std::nullopt) const;
    static std::shared_ptr<VeskKitCore::Menu> sortMenu(const std::shared_ptr<SortablePlaylist>& playlist);
    // The item menu as a menu of the window, owned by `parent`; none for an empty one.
    static QMenu* shown(const std::shared_ptr<VeskKitCore::Menu>& menu, QWidget* parent);

    // Only the utility list of the songs in the library folder can be shown as folders.
    static bool supportsFolderView(const PlaylistPtr& playlist);
    // The songs grouped into albums by album key, in order of first appearance.
    static AlbumList albumsOf(const SongList& songs);
    // The songs an entity's menu acts on: the song itself, a collection's songs, else none.
    static SongList songsOf(const MediaEntityPtr& entity);

private:
    std::shared_ptr<VeskKitCore::MenuElement> likeItem(const MenuRequest& request, const SongList& songs) const;
    std::shared_ptr<VeskKitCore::Menu> goToGroup(const MenuRequest& request) const;
    void addSkipItem(VeskKitCore::Menu::Children& children, const MenuRequest& request, const SongList& songs) const;
    void addDestructiveItems(VeskKitCore::Menu::Children& children, const MenuRequest& request,
                             const SongList& songs) const;
    std::shared_ptr<VeskKitCore::Menu> defaultPlayMenu(const PlaylistPtr& playlist) const;
    void addUserPlaylistItems(VeskKitCore::Menu::Children& children, const PlaylistPtr& playlist,
                              const MenuPresenter& presenter) const;

    std::shared_ptr<LibraryMenuActions> actions_;
};

} // namespace Tolva
