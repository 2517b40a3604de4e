#pragma once

#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QStringList>

#include <functional>
#include <memory>

class QMimeData;

namespace Tolva {

class Library;
class LibraryListModel;

// Songs dragged from the library's lists and grids onto a row of the playlists list: they carry their
// identifiers under a type of our own. Files dragged in from elsewhere carry none and are the window's
// import. Rules are pure; the drop itself runs on the GUI thread and reads the songs off it.
namespace PlaylistDrop {

enum class Action { none, like, addToPlaylist, newPlaylist };

// What songs dropped on the model row do: the first playlist listed (the liked songs) likes them, a user
// playlist gets them, the create row makes a playlist of them; anything else refuses them.
Action actionFor(const LibraryListModel& model, int row);

// What a drop does once its songs are read; the program's own actions unless a test gives others.
struct Actions {
    std::function<void(const SongList& songs, const UserPlaylistPtr& playlist)> addToPlaylist;
    std::function<void(const SongList& songs)> like;
    std::function<void(const SongList& songs)> newPlaylist;
    static Actions program();
};

// Reads the songs that still exist among the identifiers off the GUI thread, then runs the action on
// the GUI thread; nothing when none is left or the library is gone.
void perform(Action action, const PlaylistPtr& target, const QStringList& identifiers, std::weak_ptr<Library> library,
             const std::function<void(std::function<void()>)>& inBackground, const Actions& actions);

} // namespace PlaylistDrop
} // namespace Tolva
