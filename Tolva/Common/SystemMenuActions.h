/*
 * Declares the item menus' handler, which works on one WindowServices record taken at
 * construction, so callers hand over songs, albums or playlists and no services. Questions put to
 * the user are answered through callbacks and not through return values: the calls that ask return
 * void, so what depends on the answer belongs in the callback.
 */
#pragma once

#include "Tolva/Common/LibraryMenuActions.h"
#include "Tolva/Common/WindowServices.h"

namespace Tolva {

// The item menus' actions on the program's shared services: the player and its queue, the library's
// flags and deletion, the playlists helper, the window's routes and commands, the desktop's file
// manager and clipboard. Main thread.
class SystemMenuActions final : public LibraryMenuActions {
public:
    explicit SystemMenuActions(WindowServices services) : services_(std::move(services)) {}

    SongPtr currentSong() const override;
    qint64 instantPlaylistCount() const override;
    void setFavorite(bool favorite, const SongList& songs) override;
    void setSkipWhenShuffling(bool skip, const SongList& songs) override;
    void setHidden(bool hidden, const SongList& songs) override;
    void confirm(const QString& title, const QString& message, const QString& confirmTitle, bool destructive,
                 std::function<void()> confirmed) override;
    // The callback receives the answer as a bool, so a refusal can be told too; the callbacks of
    // confirm and deletePlaylist carry no argument.
    void deleteSongs(const SongList& songs, std::function<void(bool confirmed)> answered) override;
    void openGetInfo(const SongList& songs) override;
    void addToPlaylist(const SongList& songs) override;
    void removeFromPlaylist(const std::shared_ptr<UserPlaylist>& playlist, std::vector<qint64> referenceIndexes) override;
    void play(const SongList& songs, PlayActions::PlayWhen when, bool shuffled) override;
    void playAlbum(const AlbumPtr& album, std::optional<qint64> startingAt) override;
    // An absent value differs from false for shuffled and from zero for startingAt, so test the
    // optionals before reading them.
    void playCollection(const std::shared_ptr<CollectionEntity>& collection, std::optional<bool> shuffled,
                        std::optional<qint64> startingAt) override;
    void addToQueue(const SongList& songs) override;
    void continueAlbum(const AlbumPtr& album) override;
    void showArtist(const ArtistPtr& artist) override;
    void showAlbum(const AlbumPtr& album) override;
    void showInFileManager(const SongList& songs) override;
    void copyFilePaths(const SongList& songs) override;
    void downloadFromPeer(const SongList& songs) override;
    void renamePlaylist(const PlaylistPtr& playlist) override;
    void duplicatePlaylist(const PlaylistPtr& playlist) override;
    void exportPlaylist(const PlaylistPtr& playlist) override;
    void deletePlaylist(const std::shared_ptr<UserPlaylist>& playlist, std::function<void()> confirmed) override;

private:
    void performOn(const SongList& songs, MenuCommand command);

    // The object's own record, moved in. Its library, player and playlists are weak pointers that
    // have to be locked at each use, and its function members may be empty.
    WindowServices services_;
};

} // namespace Tolva
