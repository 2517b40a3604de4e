#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// What the menu needs from the library about the current song, gathered off the GUI thread when the
// song changes, so opening the menu reads no database.
struct PlayerMenuFacts {
    QString songIdentifier;
    AlbumPtr album;            // set when the album holds the song
    ArtistPtr albumArtist;     // set when the album artist has at least two songs
    qint64 shuffleableCount = 0;
    struct PlaylistEntry {
        PlaylistPtr playlist;
        QString name; // empty: unnamed
        qint64 songCount = 0;
    };
    std::vector<PlaylistEntry> playlists; // only those with songs, in the library's order
};

// The state the menu is built from, read when it opens.
struct PlayerMenuState {
    bool hasSong = false;
    bool repeatOne = false;
    bool pauseAfterRequested = false;
    std::optional<bool> storedEqualizerEnabled;
    std::optional<QString> storedEqualizerSelection;
    PlayerMenuFacts facts;
};

enum class PlayerMenuAction { none, repeatSong, pauseAfterSong, continueAlbum, shuffleArtist, shuffleAll, playPlaylist, shufflePlaylist, equalizer };

struct PlayerMenuEntry {
    QString title;
    QString subtitle;
    bool checkable = false;
    bool checked = false;
    PlayerMenuAction action = PlayerMenuAction::none;
    int playlist = -1; // index into the facts' playlists
    std::vector<PlayerMenuEntry> children; // a submenu when not empty
    bool separatorAfter = false;
};

// The menu button's menu: "After This Song" (repeat song, pause, continue album, shuffle artist,
// shuffle all, playlists), then the equaliser. Nothing while no song is current.
std::vector<PlayerMenuEntry> playerMenuTree(const PlayerMenuState& state);

} // namespace Tolva
