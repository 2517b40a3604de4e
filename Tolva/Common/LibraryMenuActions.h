#pragma once

#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

class UserPlaylist;

// What the item menus and the detail pages do and what they read of the player, kept behind one role so the menus are
// plain trees that tests can build and choose from. The program's implementation reaches the shared
// services; every call is made on the main thread.
class LibraryMenuActions {
public:
    virtual ~LibraryMenuActions() = default;

    // What the menus show depends on the song playing and the songs added after it.
    virtual SongPtr currentSong() const = 0;
    virtual qint64 instantPlaylistCount() const = 0;

    virtual void setFavorite(bool favorite, const SongList& songs) = 0;
    virtual void setSkipWhenShuffling(bool skip, const SongList& songs) = 0;
    virtual void setHidden(bool hidden, const SongList& songs) = 0;
    // An alert with a confirming and a cancelling button; `confirmed` runs only for the first.
    virtual void confirm(const QString& title, const QString& message, const QString& confirmTitle,
                         bool destructive, std::function<void()> confirmed) = 0;
    // Asks first; `answered` tells whether the user chose to delete.
    virtual void deleteSongs(const SongList& songs, std::function<void(bool confirmed)> answered) = 0;

    virtual void openGetInfo(const SongList& songs) = 0;
    virtual void addToPlaylist(const SongList& songs) = 0;
    // Removes the references at these positions of the playlist's stored order, then stores the playlist
    // and announces the change once for all of them.
    virtual void removeFromPlaylist(const std::shared_ptr<UserPlaylist>& playlist, std::vector<qint64> referenceIndexes) = 0;

    virtual void play(const SongList& songs, PlayActions::PlayWhen when, bool shuffled) = 0;
    // The album from a row (from its start for none), offering to continue it when it already plays.
    virtual void playAlbum(const AlbumPtr& album, std::optional<qint64> startingAt) = 0;
    // A playlist's songs in its order from a row; shuffled as asked, else as the playlist prefers.
    virtual void playCollection(const std::shared_ptr<CollectionEntity>& collection, std::optional<bool> shuffled,
                                std::optional<qint64> startingAt) = 0;
    virtual void addToQueue(const SongList& songs) = 0;
    virtual void continueAlbum(const AlbumPtr& album) = 0;
    virtual void showArtist(const ArtistPtr& artist) = 0;
    virtual void showAlbum(const AlbumPtr& album) = 0;

    virtual void showInFileManager(const SongList& songs) = 0;
    virtual void copyFilePaths(const SongList& songs) = 0;
    virtual void downloadFromPeer(const SongList& songs) = 0;

    virtual void renamePlaylist(const PlaylistPtr& playlist) = 0;
    virtual void duplicatePlaylist(const PlaylistPtr& playlist) = 0;
    virtual void exportPlaylist(const PlaylistPtr& playlist) = 0;
    // Asks first; `confirmed` runs only when the user chose to delete.
    virtual void deletePlaylist(const std::shared_ptr<UserPlaylist>& playlist, std::function<void()> confirmed) = 0;
};

} // namespace Tolva
