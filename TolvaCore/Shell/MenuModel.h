#pragma once

#include "TolvaCore/Shell/MenuCommand.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace Tolva {

// The menu bar as data: menus of groups of items, each item a localised title, the command it sends
// and its key. The program turns it into its menu bar and rebuilds it from a fresh MenuState whenever
// what it shows may have changed; nothing is kept between builds. Main thread.
namespace MenuModel {

enum class RepeatMode { off, all, one };
enum class ActivePlaylist { none, user, other };

// What the menus reflect at the moment they are built or shown.
struct MenuState {
    int targetSongCount = 0;        // the selected songs, else the current song
    bool selectionIsEmpty = true;   // nothing selected in the focused list
    bool allLiked = false;
    bool allSkipWhenShuffling = false;
    bool allHidden = false;
    ActivePlaylist activePlaylist = ActivePlaylist::none;
    bool shuffleEnabled = false;
    RepeatMode repeatMode = RepeatMode::off;
    bool inspectorVisible = false;
    bool playing = false;
    int majorVersion = 5;
    bool fileServerOn = false;
    QString fileServerAddress; // the address with its token, while on; empty when none is known
    bool nearbyOn = false;     // the "Enable Multipeer" switch
    bool watchSyncOn = false;  // the "Enable Watch Sync" switch
};

// A localised text: its key and its strings table; a literal text has no table.
struct Title {
    QString key;
    QString table;
    QString suffix; // appended after lookup ("…")
    bool literal = false;
    QString argument; // fills the looked-up format's %1
};

enum Modifier : unsigned { none = 0, command = 1, shift = 2, option = 4 };

struct KeyEquivalent {
    QString key; // "N", ",", " ", "\b", "Left", "Right", "Up", "Down"
    unsigned modifiers = none;
};

// A submenu whose items are made from the moment it opens.
enum class BuiltOnOpen { never, afterThisSong };

struct Item;
struct Group {
    std::vector<Item> items;
};

struct Item {
    Title title;
    std::optional<MenuCommand> command; // none: an item that sends nothing
    // After This Song's playlist commands: the playlist's place in the library's list when built.
    std::optional<std::size_t> playlist;
    std::optional<KeyEquivalent> shortcut; // key commands only
    bool enabled = true;
    std::optional<bool> checked;           // items with a check mark
    bool radio = false;                    // one of its group's exclusive choices
    bool destructive = false;
    // Key commands whose title and enabled state follow the moment (checked when the menu opens).
    bool validated = false;
    // Shown instead while Option is held.
    std::optional<Title> alternateTitle;
    std::optional<MenuCommand> alternateCommand;
    // A submenu when not empty, or when it is built as it opens.
    std::vector<Group> submenu;
    BuiltOnOpen builtOnOpen = BuiltOnOpen::never;
};

struct Menu {
    QString identifier;
    Title title;
    std::vector<Group> groups;
};

// Application, File, Edit, View, Song, Go, Playback, Window and Help, as the state says.
std::vector<Menu> buildMenuBar(const MenuState& state);

// The title and enabled state of a validated key command for the moment; the queue's song count
// is not used: new playlist from the selection follows the selection.
struct Validation {
    std::optional<Title> title;
    std::optional<bool> enabled;
};
Validation validate(MenuCommand command, const MenuState& state);

// The After This Song submenu, built when it opens.
struct AfterSongState {
    RepeatMode repeatMode = RepeatMode::off;
    bool pauseAfterCurrent = false;
    bool currentSongHasAlbum = false;          // and that album holds it
    bool currentSongArtistHasManySongs = false; // its album artist has more than one song
    struct PlaylistChoice {
        QString name; // empty: unnamed
        int songCount = 0;
    };
    std::vector<PlaylistChoice> playlists; // in library order
};
std::vector<Group> buildAfterThisSong(const AfterSongState& state);

} // namespace MenuModel
} // namespace Tolva
