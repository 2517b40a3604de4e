#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

#include "Tolva/Common/WindowServices.h"
#include "TolvaCore/Foundation/NoticeEvents.h"
#include "TolvaCore/Library/LibraryHolder.h"
#include "TolvaCore/Nearby/Identity/SecretStore.h"
#include "TolvaCore/Scrobbling/ScrobblingServices.h"
#include "TolvaCore/Shell/CoreServices.h"
#include "TolvaCore/Shell/MenuCommand.h"
#include "TolvaKernel/Sync/SyncRecordTypes.h"

class QWidget;

namespace Tolva {

class AlertDialogs;
class ArtworkProvider;
class FolderSourceDownloader;
namespace FileServer {
class FileServerSwitch;
}
class InspectorManager;
class IntentActions;
class HybridPlayer;
class TolvaIntents;
class MenuActions;
class MenuBar;
class NearbyServices;
class PowerSaver;
class SyncScreenLink;
class RestoreFlowCoordinator;
class WatchSyncService;
namespace Sync {
class SharedFolderMirrors;
}
class WindowNotices;
class WindowScenes;
class Library;
class LibraryListManager;
struct LibraryNeighbourFactories;
struct PlaybackServices;
struct IncomingRequest;

// Owns the launch: the program starts with no library, queue, player or window, and produces the
// process-wide services in a fixed order once the event loop runs. Main thread.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // The program's arguments (program name first) and the folder it was started in: files and
    // folders among them are opened once the launch is done.
    explicit AppDelegate(QStringList arguments = {}, QString workingFolder = {});
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    QWidget* mainWindow() const { return mainWindow_.get(); }
    const std::shared_ptr<Library>& library() const { return library_; }
    // The launch's player; none before the launch. The end of the program stops its decoding with it.
    std::shared_ptr<HybridPlayer> player() const;
    // The launch's importer; none before the launch. The end of the program stops it.
    const std::shared_ptr<LocalFileImporter>& importer() const { return core_.importer; }

    // Arguments handed over by a later start of the program (or at launch): files, folders and
    // "tolva:" URLs; anything else is reported and ignored.
    // `launchHold`: the launch's passes over every song wait while it is kept; a folder import keeps it
    // until its summary, anything else lets it go once the arguments are sorted.
    void openArguments(const QStringList& arguments, const QString& workingFolder, std::shared_ptr<void> launchHold = {});
    void activateMainWindow();
    // A Get Info window for the songs with these identifiers, looked up off the GUI thread.
    void openGetInfo(const QStringList& songIdentifiers);
    // An activity continued from outside: the main window comes forward and opens what it names.
    void continueActivity(const QString& type, const QVariantMap& userInfo);
    void openGetInfoRequest(const QVariantMap& request);
    // The actions other programs run over the bus, on this launch's library and player.
    std::shared_ptr<IntentActions> makeIntentActions() const;
    // Where this device's nearby identity is kept, when not the desktop's Secret Service: for a host that
    // runs the program where none runs. Before the launch.
    using SecretStoreMaker = std::function<std::unique_ptr<Nearby::SecretStore>()>;
    void setNearbySecretStore(SecretStoreMaker maker) { nearbySecretStore_ = std::move(maker); }
    // How scrobbling reaches the service and keeps its session, when not as the desktop does: for a host
    // that runs the program against a stand-in service. Before the launch.
    void setScrobblingConnection(std::function<Scrobbling::ScrobblingConnection()> maker) { scrobblingConnection_ = std::move(maker); }
    // Runs `done` once the launch is complete (the window had its first turns and the library can be
    // used), at once when it is already: for a host that waits for the program before it drives it.
    void whenStarted(std::function<void()> done);

private:
    // A command the main window carries out (Search, Now Playing), asked for from outside the menu.
    void performInWindow(MenuCommand command);
    void produceSharedObjects();
    // The services other subsystems lend the library, composed before it is made.
    LibraryNeighbourFactories composeNeighbours();
    // Hands the queue's changes and the tracker's plays to the parts made before the player that follow them.
    void followPlayback();
    void produceImport();
    void runLaunchBookkeeping();
    WindowServices windowServices();
    void buildMenus(QWidget* window);
    // Help > What's New, and the About window's.
    void openWhatsNew();
    // One restore flow at a time: a new one abandons the one before.
    void startRestoreFlow();
    // Help > Diagnostics: its demonstrations act on the main window.
    QWidget* makeDiagnosticsView();
    // What the sync screens reach nearby devices and the sync profiles by; made once.
    std::shared_ptr<SyncScreenLink> syncScreenLink();
    void showCarScreen();
    // A subscription's detail sheet over the main window.
    void openSubscription(const SyncRelationshipRecord& relationship);
    void keepStateAtQuit();
    void bindPlugin();
    void openRequests(const std::vector<IncomingRequest>& requests, bool libraryEmpty, std::shared_ptr<void> launchHold);
    // Any thread: imports files and folders handed over (not one file to play); the hold is let go at the
    // summary, and the first import's alert shows over the window.
    static void importRequests(const std::vector<IncomingRequest>& files, QPointer<AppDelegate> self,
                               std::shared_ptr<LocalFileImporter> importer, std::weak_ptr<Library> library,
                               std::weak_ptr<ExternalFolderManager> folders, std::shared_ptr<void> launchHold);
    void runShortcut(const QString& type, bool libraryEmpty);
    void openOwnUrl(const QUrl& url);
    void finishStartup();
    void printElapsed(const QString& prefix) const;

    QStringList launchArguments_;
    QString launchFolder_;
    QElapsedTimer startTime_;
    // Every notice posted from now on reaches the window's stack through these.
    NoticeEvents notices_;
    // The core's alerts and the delete question, over the active window; made before the services that ask.
    std::shared_ptr<AlertDialogs> alertDialogs_;
    // The core's services, in the order the launch makes them; each part is handed what it uses.
    CoreServices core_;
    std::shared_ptr<PowerSaver> powerSaver_;   // the system's power saving, which the player screens follow
    std::shared_ptr<ArtworkProvider> artwork_; // the rows' and pages' artwork, from the core's image manager
    std::shared_ptr<Library> library_;
    std::weak_ptr<LibraryListManager> listManager_; // the library's, made by its factory; followed to the queue
    std::shared_ptr<PlaybackServices> playback_;
    std::shared_ptr<TolvaIntents> intents_; // the opened addresses' handler, over the player
    std::shared_ptr<FolderSourceDownloader> downloader_;
    std::shared_ptr<FileServer::FileServerSwitch> fileServer_;
    std::shared_ptr<NearbyServices> nearby_; // nearby devices, once this device's key is read
    std::shared_ptr<SyncScreenLink> syncLink_;
    std::shared_ptr<RestoreFlowCoordinator> restoreFlow_; // while it runs
    std::unique_ptr<Scrobbling::ScrobblingServices> scrobbling_;
    std::shared_ptr<WatchSyncService> watchSync_; // once the library is loaded
    SecretStoreMaker nearbySecretStore_;
    std::function<Scrobbling::ScrobblingConnection()> scrobblingConnection_;
    bool started_ = false;                                     // main thread
    std::vector<std::function<void()>> startWaiters_;          // main thread, until started
    std::unique_ptr<Sync::SharedFolderMirrors> sharedMirrors_; // flags and settings through a shared folder
    std::unique_ptr<QWidget> mainWindow_;
    std::unique_ptr<InspectorManager> inspector_;
    std::unique_ptr<WindowScenes> windows_;
    std::unique_ptr<WindowNotices> windowNotices_;
    std::shared_ptr<MenuActions> menuActions_;
    MenuBar* menuBar_ = nullptr; // owned by the main window's menu bar
    QPointer<QWidget> carScreen_;  // Window > Car Screen, deleted when closed
};

} // namespace Tolva
