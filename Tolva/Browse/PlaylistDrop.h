#pragma once

#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QModelIndex>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace Tolva {

class Library;
class LibraryActions;
class LibraryListModel;
class PlaylistsHelper;

// Songs dragged from the library's lists and grids onto a row of the playlists list: they carry their
// identifiers under a type of our own. Files dragged in from elsewhere carry none and are the window's
// import. Rules are pure; the drop itself runs on the GUI thread and reads the songs off it.
namespace PlaylistDrop {

enum class Action { none, like, addToPlaylist, newPlaylist };

// What songs dropped on the model row do: the first playlist listed (the liked songs) likes them, a user
// playlist gets them, the create row makes a playlist of them; anything else refuses them.
Action actionFor(const LibraryListModel& model, int row);

// A user playlist dragged within the list carries its identifier under this type beside its songs: a
// drop of it on another user playlist's row (or the create row) moves it there instead of adding songs.
inline const QString userPlaylistMimeType = QStringLiteral("application/x-tolva-user-playlist");
// Marks the drag of the rows when they are one user playlist.
void markUserPlaylist(const LibraryListModel& model, const QModelIndexList& rows, QMimeData& data);
// The user playlist a drag carries to be moved; empty for none.
QString draggedUserPlaylist(const QMimeData* data);

// A move among the user playlists, by their places in the user playlists' group.
struct Move {
    int from = 0;
    int to = 0;
    bool operator==(const Move&) const = default;
};
// Where the user playlist goes dropped on the row: the place of the user playlist there, the group's end
// for the create row; none on any other row, or for a playlist not listed or already there.
std::optional<Move> moveFor(const LibraryListModel& model, const QString& playlist, int row);
// The row's user playlist one place up (-1) or down (+1) within its group; none past the group's ends
// or for any other row.
std::optional<Move> stepFor(const LibraryListModel& model, int row, int step);

// What a drop does once its songs are read; the program's own actions unless a test gives others.
struct Actions {
    std::function<void(const SongList& songs, const UserPlaylistPtr& playlist)> addToPlaylist;
    std::function<void(const SongList& songs)> like;
    std::function<void(const SongList& songs)> newPlaylist;
    std::function<void(int from, int to)> moveUserPlaylist; // stored, then announced
    // The user's edits through the playlists helper and the library's actions; none: they change nothing.
    static Actions program(std::weak_ptr<PlaylistsHelper> playlists, std::weak_ptr<LibraryActions> likes);
};

// Reads the songs that still exist among the identifiers off the GUI thread, then runs the action on
// the GUI thread; nothing when none is left or the library is gone.
void perform(Action action, const PlaylistPtr& target, const QStringList& identifiers, std::weak_ptr<Library> library,
             const std::function<void(std::function<void()>)>& inBackground, const Actions& actions);

} // namespace PlaylistDrop
} // namespace Tolva
