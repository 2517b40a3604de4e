#pragma once

#include "TolvaCore/Shell/MenuCommand.h"
#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibrarySection.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;

namespace VeskKitCore {
class MenuElement;
}

namespace Tolva {

class AlertPresenting;
class ArtworkEvents;
class ArtworkProvider;
class HybridPlayer;
class ImageManager;
class FolderPullEvents;
class FolderSubscriptionSessions;
class Library;
class LibraryActions;
class LyricsFetcher;
class MetadataWriter;
class PlaylistsHelper;
class PowerSaver;
namespace Multipeer {
class MultipeerManager;
class NearbyEvents;
struct Peer;
}
class SidebarPeerSource;
struct WindowServices;

// The search's results under the overlay's field, made by the part that searches: the list, the query it
// shows (every edit, the empty one when cleared), Return's first result, how tall its rows stand (at most
// the limit) and a hook told when new results are in.
struct SearchResultsPage {
    QWidget* widget = nullptr;
    std::function<void(const QString& query)> search;
    std::function<void()> activateFirst;
    std::function<int(int limit)> contentHeight;
    std::function<void(std::function<void()> changed)> observeResults;
};

// The pages other parts of the window provide, made on demand on the GUI thread. An empty factory leaves a
// placeholder where its page would be.
struct PageFactories {
    std::function<QWidget*(LibrarySection, const WindowServices&)> section;
    std::function<QWidget*(LibrarySection, const WindowServices&)> compactSection; // the section's root in the compact layout
    std::function<QWidget*(const AlbumPtr&, const WindowServices&)> album;
    std::function<QWidget*(const ArtistPtr&, const WindowServices&)> artist;
    std::function<QWidget*(const QString& playlistId, const WindowServices&)> playlist;
    std::function<QWidget*(const PlaylistPtr& collection, const WindowServices&)> collection; // a genre, composer or year
    std::function<QWidget*(const QString& folderSourceKey, const WindowServices&)> folderSource;
    std::function<QWidget*(const QString& peerFingerprint, const WindowServices&)> peerLibrary;
    std::function<QWidget*(const AlbumPtr&, const WindowServices&)> peerAlbum; // an album of the browsed device's library
    std::function<QWidget*(const WindowServices&)> home;
    std::function<QWidget*(const WindowServices&)> playerBar;
    std::function<QWidget*(const WindowServices&)> fullScreenPlayer;
    std::function<QWidget*(const SongList& songs, const WindowServices&)> inspector;
    std::function<SearchResultsPage(const WindowServices&)> searchResults;
    std::function<QWidget*(const WindowServices&)> transfers; // the files coming from nearby devices, a dialog
    std::function<QWidget*(const WindowServices&)> importHelp; // the ways to add music, a dialog
    // Syncing with a nearby device, by its fingerprint: the setup sheet (a dialog; it edits the kept
    // profile of a paired device) and the card above the device's library. None for a device not listed.
    std::function<QWidget*(const QString& peerFingerprint, const WindowServices&)> syncSetup;
    std::function<QWidget*(const QString& peerFingerprint, const WindowServices&)> syncHeader;
};

// Opening a page from a pane: the window pushes it onto the stack of the pane it was opened from.
struct PageRoutes {
    // A stack's first page that holds this property true is stale: the window builds the stack anew when
    // it shows it again.
    static constexpr const char* renewOnShowProperty = "tolva.renewOnShow";

    std::function<void(const AlbumPtr&)> openAlbum;
    std::function<void(const ArtistPtr&)> openArtist;
    std::function<void(const QString& playlistId)> openPlaylist;
    std::function<void(const PlaylistPtr& collection)> openCollection; // a genre, composer or year, which no sidebar row shows
    std::function<void(QWidget* page)> push;
    std::function<void(QWidget* page)> pop; // the page leaves its stack, with those above it
    // The window's up next column, where it has one (none: the player bar keeps its own popup): shown or
    // hidden as View ▸ Show Up Next does, and `changed` told whenever it shows or hides while `context` lives.
    std::function<void()> toggleUpNext;
    std::function<void(QObject* context, std::function<void(bool showing)> changed)> followUpNext;
};

// The window's search drawn down by a pull past the top of a list: its progress (0 … 1), presented for
// good, or sent back. None: lists do not pull it.
struct SearchPull {
    std::function<bool()> isPresented;
    std::function<void(double progress)> setProgress;
    std::function<void()> commit;
    std::function<void()> cancel;
};

// What the main window's panes call on the rest of the program, handed in by the launch (and by tests).
struct WindowServices {
    std::weak_ptr<Library> library;
    std::weak_ptr<HybridPlayer> player;
    std::weak_ptr<PlaylistsHelper> playlists; // the user's playlist edits; none: they change nothing
    std::weak_ptr<LibraryActions> libraryActions; // likes, hides and shuffle skips; none: they change nothing
    std::weak_ptr<ImageManager> images;       // the player's pictures; none: none shown
    std::shared_ptr<AlertPresenting> alerts;  // the questions and notes over the window; none: dropped
    std::shared_ptr<PowerSaver> powerSaver;   // the system's power saving, which stills the backdrops; none: never
    // Rewrites the songs' files for the editors and the lyrics panels; the editors need one, the panels
    // handed none leave the files alone.
    std::shared_ptr<MetadataWriter> metadataWriter;
    // The lyrics providers the editors and panels ask, whose searches the progress panel shows; none:
    // nothing is found.
    std::shared_ptr<LyricsFetcher> lyricsFetcher;
    // The folder subscriptions' sessions the folder source menus start and removals tell; none: a
    // subscription is neither made nor synced from them.
    std::weak_ptr<FolderSubscriptionSessions> folderSubscriptions;
    std::function<void(const SongList& songs, std::size_t start)> play;
    std::function<void(const SongPtr& startWith)> shuffleLibraryFrom; // the whole library shuffled, from the song
    std::function<void(const SongPtr& song)> playSearchResult;        // after the current song, or the library from it
    std::function<void(MenuCommand command)> perform;                 // a menu command, as the menu bar sends it
    std::function<void(const SongList& songs)> selectSongs;    // the focused list's selection, for the menu's commands
    std::function<void(const QStringList& paths)> importFiles; // the command line's road, in place
    std::function<void(std::function<void()>)> inBackground;  // none: the thread pool
    // Copies the files of a connected folder in (key as FolderSource::sourceKey); a whole folder's pull
    // also records when the source was last absorbed.
    std::function<void(const QStringList& files, const QString& folderSourceKey, bool wholeFolder)> pullFromFolderSource;
    // What those pulls tell as they go; outlives the window. None: not followed.
    FolderPullEvents* folderPulls = nullptr;
    // The playlist the menu bar's playlist commands act on; a page that leaves passes none and clears it
    // only when it was the one that set it.
    std::function<void(const PlaylistPtr& playlist, const void* page)> setActivePlaylist;
    std::shared_ptr<const PageFactories> pages;                // none: placeholders
    std::shared_ptr<ArtworkProvider> artwork;                  // rows', tiles' and pages' artwork; none: placeholders
    // Tells that shown artwork may be stale; outlives the window. None: not followed.
    ArtworkEvents* artworkEvents = nullptr;
    std::shared_ptr<SidebarPeerSource> peers;                  // the nearby devices the sidebar lists; none: no devices
    std::function<std::shared_ptr<Multipeer::MultipeerManager>()> nearbyManager; // the running one; none while sharing is off
    // What the nearby manager tells, from before it runs; outlives the window. None: nothing nearby.
    Multipeer::NearbyEvents* nearbyEvents = nullptr;
    // A paired device's menu entries for library synchronisation; none: no sync offered.
    std::function<std::vector<std::shared_ptr<VeskKitCore::MenuElement>>(const Multipeer::Peer&)> peerSyncEntries;
    // The desktop plug-in widening a scene's window for the inspector column and narrowing it back; each
    // true when a bound plug-in took the request. None, or false: the window makes room itself.
    std::function<bool(const QString& sceneIdentifier, double width)> growWindow;
    std::function<bool(const QString& sceneIdentifier)> restoreWindow;
    PageRoutes routes;                                         // filled by the window for the panes it makes
    SearchPull searchPull;                                     // filled by the window
    // A folder source's browser looks for the files it is about to pull (true), then stops (false), once
    // each; filled by the window for its progress panel. None: not shown.
    std::function<void(bool searching)> folderSearch;
};

} // namespace Tolva
