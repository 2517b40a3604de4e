#pragma once

#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Tolva {

class AlertPresenting;
class LibraryAccess;
class Library;
class LibraryListManager;
class PlaylistPrompting;

// Carries out what the user does to playlists from any screen: create, name anew, delete, copy and
// duplicate playlists, add songs (asking about songs already there), remove and move songs, move user
// playlists and utility lists, export to and import from M3U files. Prompts go through
// the PlaylistPrompting and the AlertPresenting it is made with.
//
// Main thread only. The launch makes one and hands it to each part that edits playlists. The manager and
// library are held weakly: once gone, group edits change nothing.
class PlaylistsHelper : public std::enable_shared_from_this<PlaylistsHelper> {
public:
    // No prompts: PlaylistPrompting::silent(). No alerts: a question is dropped and what it offers is not done.
    static std::shared_ptr<PlaylistsHelper> make(std::shared_ptr<PlaylistPrompting> prompts,
                                                 std::shared_ptr<AlertPresenting> alerts);

    // The manager whose groups are edited, set by whoever makes it; replaces any previous one.
    void setManager(std::weak_ptr<LibraryListManager> manager, std::weak_ptr<Library> library);

    // The completion gets true only when a playlist was made.
    void showNewPlaylistAlert(const SongList& songs, std::function<void(bool)> completion = {});
    // None when there is no manager.
    UserPlaylistPtr createPlaylist(const QString& name, const SongList& songs);
    UserPlaylistPtr copyPlaylist(const Playlist& playlist);
    UserPlaylistPtr duplicatePlaylist(const Playlist& playlist);
    static QString duplicateName(const std::optional<QString>& name);
    // A typed name as a new playlist takes it: its first 140 user-perceived characters.
    static QString newPlaylistName(const QString& typed);
    void showRenameAlert(const PlaylistPtr& playlist);
    // The handler runs when the user confirms, before the playlist goes.
    void showDeleteAlert(const UserPlaylistPtr& playlist, std::function<void()> handler = {});
    void deletePlaylist(const UserPlaylistPtr& playlist);
    void add(const SongList& songs, const std::vector<UserPlaylistPtr>& playlists);
    void removeSong(qint64 index, UserPlaylist& playlist);
    // The references at these positions of the stored order, stored and announced once.
    void removeSongs(std::vector<qint64> indexes, UserPlaylist& playlist);
    void moveSong(qint64 from, qint64 to, UserPlaylist& playlist);
    void moveUserPlaylist(qint64 from, qint64 to);
    // Positions count the shown utility lists (an optional list without songs is not shown).
    void moveUtilityList(qint64 from, qint64 to);

    // Writes the playlist as "<safe name>.m3u" in the temporary folder off the main thread, then offers
    // it; a failure is shown. The completion (main thread) gets the file, none on failure.
    void exportM3U(const Playlist& playlist, std::function<void(std::optional<QString>)> completion = {});
    // The M3U text of the songs; paths relative to the music folder when inside it.
    static QString m3uText(const SongList& songs, const QString& musicFolder);
    // Reads and matches off the main thread, then appends a playlist named after the file. The
    // completion (main thread) gets it, none without a manager.
    void importM3U(const QString& filePath, std::function<void(UserPlaylistPtr)> completion = {});
    void importM3U(const std::vector<QString>& filePaths);

    // Announces a change of the groups, marks the library for saving and stores the user playlists.
    void playlistsDidChange();

private:
    std::shared_ptr<LibraryListManager> manager() const;
    // The answers of the library the new playlists are made for; none once it is gone.
    std::shared_ptr<LibraryAccess> libraryAccess() const;
    static void addAll(const SongList& songs, UserPlaylist& playlist);

    PlaylistsHelper(std::shared_ptr<PlaylistPrompting> prompts, std::shared_ptr<AlertPresenting> alerts);

    const std::shared_ptr<PlaylistPrompting> prompts_;
    const std::shared_ptr<AlertPresenting> alerts_;

    mutable std::mutex mutex_;
    std::weak_ptr<LibraryListManager> manager_;
    std::weak_ptr<Library> library_;
    // Export writes and import reads and matches run here, off the main thread.
    VeskKitCore::SerialQueue files_;
};

} // namespace Tolva
