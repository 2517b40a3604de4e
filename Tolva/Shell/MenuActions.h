#pragma once

#include "Tolva/Shell/ImportFilePicker.h"
#include "Tolva/Shell/MenuBar.h"
#include "Tolva/Shell/WindowCommandAnswering.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace Tolva {

class AlertPresenting;
class HybridPlayer;
class ImageManager;
class InspectorManager;
class Library;
class LibraryActions;
class LibraryRecoveryPresenter;
class LocalFileImporter;
class Playlist;
class PlaylistsHelper;
class WindowScenes;
class WatchSyncService;
namespace FileServer {
class FileServerSwitch;
}
namespace Multipeer {
class MultipeerManager;
}

// The menu bar's commands, its keyboard shortcuts and the dock's: each becomes a call on a shared
// service, a command the main window carries out, or a window request. Songs are the ones selected in
// the focused list, else the song playing. A command that nothing would answer now (one the main window
// says it would not carry out, a window without a factory, a service not handed in) is not answered, and
// its item is disabled. Main thread.
class MenuActions final : public MenuCommandHandling, public std::enable_shared_from_this<MenuActions> {
public:
    struct Services {
        std::weak_ptr<Library> library;
        std::weak_ptr<HybridPlayer> player;
        std::weak_ptr<PlaylistsHelper> playlists; // the playlist commands' edits
        std::weak_ptr<LibraryRecoveryPresenter> recovery; // "Restore from Backup"
        std::weak_ptr<LibraryActions> libraryActions;     // likes, hides and shuffle skips
        std::shared_ptr<AlertPresenting> alerts;          // the play commands' questions; none: dropped
        std::weak_ptr<ImageManager> images;        // the artwork caches the menu clears; none: nothing to clear
        WindowScenes* windows = nullptr;
        InspectorManager* inspector = nullptr;
        std::weak_ptr<FileServer::FileServerSwitch> fileServer;
        std::weak_ptr<LocalFileImporter> importer; // Organize Folder's; none: it does nothing
        // The running nearby manager; none while this device's identity is unread or sharing is off.
        std::function<std::shared_ptr<Multipeer::MultipeerManager>()> nearbyManager;
        std::function<void()> showMainWindow;
        std::function<void()> closeWindow;
        std::function<void()> minimizeWindow;
        std::function<void()> showCarScreen; // Window > Car Screen
        // The command line's open road, for the files picked by Import Music… and Import Playlist….
        std::function<void(const QStringList&)> openFiles;
        // Go > Add Remote Folder…: connects the chosen folder as a folder source and shows its page.
        std::function<void(const QString& folder)> connectFolder;
        // Watch sync, once the library is loaded.
        std::function<std::shared_ptr<WatchSyncService>()> watchSync;
        QWidget* dialogParent = nullptr; // the file dialogs are window-modal on it
        // The main window while it lives, which carries out the window's commands; none: they are off.
        std::function<WindowCommandAnswering*()> window;
        // Help > What's New: the release's panel over the main window; none: off.
        std::function<void()> openWhatsNew;
        // Help > Troubleshooting > Restore from Another Device…: the restore flow's first card.
        std::function<void()> restoreFromDevice;
    };

    explicit MenuActions(Services services) : services_(std::move(services)) {}

    // Set by the focused list and the playlist page as they change.
    void setFocusSelectedSongs(SongList songs) { focusSelectedSongs_ = std::move(songs); }
    void setActivePlaylist(const PlaylistPtr& playlist) { activePlaylist_ = playlist; }
    // A page's registration: none clears the playlist only when this page set it (another page showing
    // a playlist meanwhile keeps its own). Answers whether the active playlist changed.
    bool setActivePlaylist(const PlaylistPtr& playlist, const void* page);

    SongList targetSongs() const;

    MenuModel::MenuState menuState() const override;
    MenuModel::AfterSongState afterSongState() const override;
    void perform(MenuCommand command) override;
    void performOnPlaylist(MenuCommand command, std::size_t playlist) override;
    bool answers(MenuCommand command) const override;

    // Sixteen steps span the whole range; stored under "macVolume" and announced.
    static constexpr float volumeStep = 0.0625f;
    void adjustVolume(float delta);

private:
    void performOnSongs(MenuCommand command, const SongList& songs);
    void performAfterSong(MenuCommand command);
    // The songs after the current one become these.
    void replaceUpcoming(const SongList& songs);
    // New, duplicate, rename, delete and export, on the active playlist or the selected songs.
    void performPlaylistCommand(MenuCommand command);
    void openWindow(const char* suffix, const QVariantMap& userInfo = {});
    bool hasWindowFor(const char* suffix) const;
    void pickFilesToImport(ImportFilePicker::Kind kind);
    void pickFolderToConnect();
    std::shared_ptr<Multipeer::MultipeerManager> nearbyManager() const;
    WindowCommandAnswering* window() const { return services_.window ? services_.window() : nullptr; }

    Services services_;
    SongList focusSelectedSongs_;
    std::weak_ptr<Playlist> activePlaylist_;
    const void* activePlaylistPage_ = nullptr; // only compared, never followed
    // The songs of each playlist as the After This Song menu listed them when it opened.
    mutable std::vector<SongList> afterSongPlaylists_;
};

} // namespace Tolva
