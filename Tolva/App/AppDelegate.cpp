/*
 * Composes the program at launch and keeps its long-lived parts. The launch makes the library,
 * import, player and statistics first, then the main window, the secondary window factories, the
 * menus and the plug-in link, and reports completion once the library has loaded. The order
 * matters, because later steps copy pointers that earlier ones made. Afterwards the same object
 * routes requests: arguments, picked files and dropped files are classified on a worker and end as
 * imports, playback, shortcuts or refusals. Many closures hold guarded or weak pointers and test
 * them, since they may run before or after the life of their target.
 */
#include "Tolva/App/AppDelegate.h"

#include "Tolva/App/AlertDialogs.h"
#include "Tolva/App/NearbyRestoreDevices.h"
#include "Tolva/App/PlaylistPrompter.h"
#include "Tolva/App/SearchResultsPage.h"
#include "Tolva/App/WindowNotices.h"
#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Car/CarScreenServices.h"
#include "Tolva/Car/CarScreenWindow.h"
#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/SharedPreferences.h"
#include "Tolva/Detail/DetailPages.h"
#include "Tolva/Editor/EditorPages.h"
#include "Tolva/Editor/GetInfoScene.h"
#include "Tolva/Help/AboutWindow.h"
#include "Tolva/Help/HelpWindow.h"
#include "Tolva/Help/WhatsNewView.h"
#include "Tolva/Nearby/MessageBoxPrompts.h"
#include "Tolva/Nearby/NearbyPages.h"
#include "Tolva/Nearby/NearbyServices.h"
#include "Tolva/Nearby/NearbySidebarPeers.h"
#include "Tolva/Nearby/PeerSyncMenu.h"
#include "Tolva/Player/Bar/QueuedSongsToast.h"
#include "Tolva/Player/Equalizer/EqualizerSceneDelegate.h"
#include "Tolva/Player/PlayerPages.h"
#include "Tolva/Player/PowerSaver.h"
#include "Tolva/Plugin/InspectorManager.h"
#include "Tolva/Recovery/RecoveryAlertDialogs.h"
#include "Tolva/Settings/DiagnosticsView.h"
#include "Tolva/Settings/IconChooserScreen.h"
#include "Tolva/Settings/ProgramSettings.h"
#include "Tolva/Shell/MenuActions.h"
#include "Tolva/Shell/MenuBar.h"
#include "Tolva/Shell/WindowCommands.h"
#include "Tolva/Shell/WindowScenes.h"
#include "Tolva/Sync/NearbySyncScreenLink.h"
#include "Tolva/Sync/RestoreFlowWidgets.h"
#include "Tolva/Sync/SubscriptionDetailViewController.h"
#include "Tolva/Sync/SubscriptionMenu.h"
#include "Tolva/Sync/SyncDebugHeaderView.h"
#include "Tolva/Sync/SyncPages.h"
#include "Tolva/Sync/SyncProfileConfigViewController.h"
#include "Tolva/Watch/WatchSyncService.h"
#include "Tolva/Window/Appearance.h"
#include "Tolva/Window/FirstImportAlert.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/ProgressFeeds.h"
#include "Tolva/Window/ProgressFeeds.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/WindowFrame.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"

#include "TagBridge/TagLibTagReader.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Artwork/ArtworkLaunch.h"
#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Playlists/ArchiveClassMappings.h"
#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Foundation/EntityUrl.h"
#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Shell/Intents/TolvaIntents.h"
#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/History/LibraryStats.h"
#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/History/ListeningStats.h"
#include "TolvaCore/Playback/Tracking/PlayTracker.h"
#include "TolvaCore/Shell/CommandLineOpen.h"
#include "TolvaCore/Import/ExternalFolderManager.h"
#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/FileServer/FileServerSwitch.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Import/FolderSubscriptionSessions.h"
#include "TolvaCore/Import/FolderSubscriptions.h"
#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"
#include "TolvaCore/Metadata/LyricsFetcher.h"
#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaCore/Library/HeldLibraryAccess.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"
#include "TolvaCore/Lists/LibraryListManager.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Maintenance/LibraryBackupManager.h"
#include "TolvaCore/Maintenance/LibraryRecoveryPresenter.h"
#include "TolvaCore/Maintenance/LibraryValidationManager.h"
#include "TolvaCore/Maintenance/MaintenanceLaunch.h"
#include "TolvaCore/Playback/PlaybackLaunch.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Remote/NowPlayingCenter.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"
#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaCore/Scrobbling/Scrobbler.h"
#include "TolvaCore/Scrobbling/ScrobblingServices.h"
#include "TolvaCore/Shell/ApplicationConstants.h"
#include "TolvaCore/Shell/IncomingRequests.h"
#include "TolvaCore/Shell/Intents/IntentActions.h"
#include "TolvaCore/Shell/OpenedFiles.h"
#include "TolvaCore/Shell/ShortcutItems.h"
#include "TolvaCore/Shell/LaunchBookkeeping.h"
#include "TolvaCore/Sync/LibrarySyncSide.h"
#include "TolvaCore/Sync/SharedFolderMirrors.h"
#include "TolvaCore/Sync/SubscribeSessions.h"
#include "TolvaCore/Sync/Subscriptions.h"
#include "TolvaUI/Cells/ImageManagerArtworkProvider.h"
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Theme/ThemePropagation.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Storage/StorageManager.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QApplication>
#include <QCoreApplication>
#include <QMenuBar>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QSysInfo>

#include <algorithm>
#include <utility>

namespace Tolva {

namespace {

// The playlists helper's prompts, over the main window once it exists.
const std::shared_ptr<PlaylistPrompter>& playlistPrompter()
{
    // Created on first use, which is in the AppDelegate constructor, before there is a window. The
    // launch names the main window later through setParentWindow; since callers share this one
    // instance, that late call also reaches the prompter the playlists helper already holds.
    static const auto prompter = std::make_shared<PlaylistPrompter>();
    return prompter;
}

// Names the two kinds that lead to an import. openArguments uses it to take them out on the
// worker, openRequests to gather those that were left for the main thread.
bool isFileRequest(const IncomingRequest& request)
{
    return request.kind == IncomingRequest::Kind::importFile || request.kind == IncomingRequest::Kind::playlistFile;
}

// One audio file opened on its own plays once the import knows its song; anything else is only imported.
bool playsOnceImported(const std::vector<IncomingRequest>& files)
{
    // One importFile request gives true; one playlistFile request, or two importFile requests,
    // give false. Callers pass file requests alone, so a shortcut or an address given beside a
    // single audio file does not change the answer.
    return files.size() == 1 && files.front().kind == IncomingRequest::Kind::importFile;
}

} // namespace

// Nothing here opens the library. The parts made here share an empty LibraryHolder, which
// produceSharedObjects later passes to Library::create, so they can exist before the library does.
// Members are initialised in the order of their declaration, so alertDialogs_ has to stay declared
// before core_, whose initialiser copies it twice.
AppDelegate::AppDelegate(QStringList arguments, QString workingFolder)
    : launchArguments_(std::move(arguments)), launchFolder_(std::move(workingFolder)),
      alertDialogs_(std::make_shared<AlertDialogs>([] { return QApplication::activeWindow(); })),
      core_{.libraryHolder = std::make_shared<LibraryHolder>(),
            .alerts = alertDialogs_,
            .metadataWriter = std::make_shared<MetadataWriter>(),
            .lyricsFetcher = std::make_shared<LyricsFetcher>(),
            .folders = nullptr,
            .playlists = PlaylistsHelper::make(playlistPrompter(), alertDialogs_)}
{
    Notices::install(&notices_);
    // Made in the body because it takes the holder that the initialiser list has only just put
    // into core_.
    core_.folders = ExternalFolderManager::make(core_.libraryHolder);
}

void AppDelegate::keepStateAtQuit()
{
    // Settings and stores are written as they change; this only makes sure the last change reaches the disk.
    // Connected once the launch made everything that notes its state at quit (the player's position, the
    // queue), so that it runs after them: quit handlers run in the order they were connected.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        // The frame is read from the live window, so this has to happen while mainWindow_ still
        // holds it, before the destructor lets it go.
        if (mainWindow_)
            WindowFrame::store(*mainWindow_);
        if (sharedMirrors_)
            sharedMirrors_->finish();
        // The flushes come last, so that whatever the steps above leave in the stores is written
        // out with the rest.
        VeskKitCore::StorageManager::flushAll();
        VeskKitCore::DefaultsStore::flushSharedStores();
    });
}

// The car screen is a window of its own that deletes itself on close. When that has already
// happened the guarded pointer is null and the delete has no effect.
AppDelegate::~AppDelegate()
{
    // The window's pages tell the menu's actions as they go (a playlist page lets go of the active
    // playlist): the window goes first, while the actions are still there to hear it.
    delete carScreen_.data();
    mainWindow_.reset();
}

// Prints the prefix followed by the seconds since launch with three decimals: 1234567890 ns gives
// "1.235". The timer must be running, which is why the launch starts it before anything else.
void AppDelegate::printElapsed(const QString& prefix) const
{
    VeskKitCore::printLine(prefix + QString::number(static_cast<double>(startTime_.nsecsElapsed()) / 1e9, 'f', 3));
}

// Runs the launch in the order the steps depend on. Shared objects come before the window, whose
// services copy them; the window comes before the menus, which use it as dialog parent; the menus
// come before the plug-in link, which copies a pointer to their actions. The start counts as
// complete only in finishStartup, after this function has returned.
void AppDelegate::applicationDidFinishLaunching()
{
    startTime_.start();
    // The chosen library folder must be known before anything reads the music folder.
    core_.folders->restoreAccess();
    produceSharedObjects();
    // Made before the window, because windowServices copies this pointer.
    powerSaver_ = PowerSaver::followingSystem();

    // The icon chosen in the settings, before the first window shows.
    AppIcons::applyStored();
    // The services are a snapshot of the pointers as they stand now. What is made further down,
    // such as menuActions_ and inspector_, reaches the window only through closures that look it
    // up when they are called.
    auto* window = new MainWindow(windowServices(), playback_ ? playback_->player : nullptr);
    window->setWindowTitle(ApplicationConstants::appName());
    WindowFrame::restore(*window);
    // Closing must only hide the window: mainWindow_ owns it, and activateMainWindow shows the
    // same object again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    windowNotices_ = std::make_unique<WindowNotices>(
        *window->noticeStack(), notices_, playback_ && playback_->player ? &playback_->player->events() : nullptr, &library_->events());
    library_->setUpdateObserver(window->regularLayout()->progressFeeds()->updateObserver());
    window->regularLayout()->progressFeeds()->followLibrary(library_->events());
    // Once the window follows the library's progress, and before the rest of the window is built: a launch
    // import walks and reads its files meanwhile. The hold is taken before the main queue's first turn,
    // where the library's launch passes start: with anything to open they wait for it, so that a launch
    // import has the machine to itself.
    openArguments(launchArguments_, launchFolder_, launchArguments_.size() > 1 ? library_->holdLaunchWork() : nullptr);
    // From here the window has its owner. Closures made earlier reach it through mainWindow_,
    // which was empty until now, and test it before use.
    mainWindow_.reset(window);
    playlistPrompter()->setParentWindow(window);
    // Secondary windows are made on request, by name. The factories run long after this function
    // has returned, so the one for the equalizer, for example, holds the player weakly and does
    // not keep it alive.
    windows_ = std::make_unique<WindowScenes>();
    windows_->setFactory(QStringLiteral("Equalizer"), [player = std::weak_ptr<HybridPlayer>(playback_ ? playback_->player : nullptr)](
                                                          const QVariantMap&) { return EqualizerSceneDelegate::makeWindow(player); });
    // A request naming its songs only by identifier opens once they are found, off the GUI thread.
    windows_->setFactory(QStringLiteral("GetInfo"), [self = QPointer<AppDelegate>(this), library = std::weak_ptr<Library>(library_),
                                                     artwork = artwork_, writer = core_.metadataWriter,
                                                     lyrics = core_.lyricsFetcher](const QVariantMap& userInfo) {
        // A null window means the songs still have to be looked up. The request then goes through
        // openGetInfoRequest, which opens this scene a second time with the completed userInfo, so
        // the first call shows nothing itself.
        QWidget* window = makeGetInfoWindow(userInfo, library, artwork, writer, lyrics);
        if (!window && self)
            self->openGetInfoRequest(userInfo);
        return window;
    });
    // One settings tree for the settings window and the plug-in's, kept resolved on the GUI thread.
    const ProgramSettings::Services settings{
        library_,
        window,
        [self = QPointer<AppDelegate>(this)]() -> std::optional<AppKitBridgeProxy> {
            // The inspector is made further down, so the bridge is looked up when a setting asks
            // for it; until then, or without this object, the answer is none.
            return self && self->inspector_ ? self->inspector_->bridge() : std::nullopt;
        },
        [self = QPointer<AppDelegate>(this)](MenuCommand command) {
            if (self && self->menuActions_)
                self->menuActions_->perform(command);
        },
        scrobbling_.get(),
        nearby_ ? &nearby_->events() : nullptr,
        core_.folders,
        core_.folderSubscriptions};
    // The same services are installed here and copied into the window factory below. They include
    // plain pointers to the scrobbling services and the nearby events, so both objects must
    // outlive whatever uses the settings.
    ProgramSettings::install(settings);
    windows_->setFactory(QStringLiteral("Settings"), [settings](const QVariantMap&) { return ProgramSettings::makeWindow(settings); });
    windows_->setFactory(QStringLiteral("About"), [self = QPointer<AppDelegate>(this)](const QVariantMap&) -> QWidget* {
        AboutWindow::Actions actions;
        actions.openAcknowledgements = [self] {
            if (self && self->windows_)
                self->windows_->open(CoreLabels::reverseDomainPrefix() + QStringLiteral(".helpweb"),
                                     {{QStringLiteral("resourceName"), QStringLiteral("acknowledgements")},
                                      {QStringLiteral("title"), VeskKitCore::localizedString("About.Acknowledgements", "About")}});
        };
        actions.openOutside = [](const QUrl& link) { return QDesktopServices::openUrl(link); };
        actions.copy = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
        actions.openWhatsNew = [self] {
            if (self)
                self->openWhatsNew();
        };
        return new AboutWindow(std::move(actions));
    });
    // Only the guide and the acknowledgements open; a request naming anything else opens nothing.
    windows_->setFactory(QStringLiteral("HelpWeb"), [](const QVariantMap& userInfo) -> QWidget* {
        return HelpWindow::make(userInfo.value(QStringLiteral("resourceName")).toString(), userInfo.value(QStringLiteral("title")).toString());
    });
    windows_->setFactory(QStringLiteral("Diagnostics"), [self = QPointer<AppDelegate>(this)](const QVariantMap&) -> QWidget* {
        return self ? self->makeDiagnosticsView() : nullptr;
    });
    InspectorManager::Panels panels;
    const auto chooseFolder = [folders = std::weak_ptr<ExternalFolderManager>(core_.folders)](const QString& folder) {
        const auto manager = folders.lock();
        // An answer other than selected leaves the folder setting alone, and the user's choice is
        // only reported on the console.
        if (manager && manager->chooseFolder(folder) != ExternalFolderManager::Choice::selected)
            VeskKitCore::printLine(QStringLiteral("The library folder stays as it was: ") + folder + QStringLiteral(" cannot be used"));
    };
    panels.settings = std::make_unique<SettingsManager>([] { return SharedPreferences::shared().all(); }, chooseFolder,
                                                        nearby_ ? &nearby_->events() : nullptr, &core_.folders->events());
    panels.upNext = std::make_unique<UpNextManager>(playback_ ? playback_->player : nullptr,
                                                    UpNextManager::imageManagerArtwork(core_.images));
    panels.updateFeed = UpdateFeedConfig::fromBuild();
    // Must exist before buildMenus, which passes its plain pointer to the menu's services, and
    // before bindPlugin, which sets it up. The panels are moved in, so they belong to the
    // inspector from here on.
    inspector_ = std::make_unique<InspectorManager>(std::move(panels));
    window->setProperty("sceneIdentifier", QString::fromLatin1(InspectorManager::mainSceneIdentifier));
    buildMenus(window);
    window->show();

    runLaunchBookkeeping();
    // Comes after buildMenus, because it copies a weak pointer to menuActions_; taken earlier,
    // that pointer would stay empty and the dock's commands would do nothing.
    bindPlugin();
    keepStateAtQuit();

    // Complete once the window has had its first turns and the library can be used.
    QPointer<AppDelegate> self(this);
    // Two waits follow each other: a tenth of a second in which the event loop runs and the window
    // can draw, then the library's own loading. The guarded pointer is tested after each wait,
    // because the object may go during either.
    VeskKitCore::delay(0.1, [self] {
        if (self)
            self->library_->whenLoaded([self] {
                if (self)
                    self->finishStartup();
            });
    });
}

// Collects the factories from which the library gets its collaborators. The library does not exist
// yet, so they close over the shared holder or a guarded pointer to this object. core_.backups and
// core_.validation must be made before the call, since they are passed on here. As a side effect
// the artwork services are stored in core_.
LibraryNeighbourFactories AppDelegate::composeNeighbours()
{
    LibraryNeighbourFactories factories;
    // Tags: UTF-8 for new ID3v2 frames before any concurrent read; the launch backfills read through TagLib.
    TagLibWrapper::start();
    factories.tagReader = [] { return std::make_shared<TagLibTagReader>(); };
    MaintenanceLaunch::addLibraryNeighbours(factories, core_.backups, core_.validation);
    // One call adds the artwork factories and returns the services behind them. They are kept in
    // core_, where the window, the menus, the nearby devices and the car screen take the images
    // from.
    ArtworkLaunch::Services artwork = ArtworkLaunch::produce(core_.libraryHolder, factories);
    core_.artworkDatabase = std::move(artwork.database);
    core_.fakeArtwork = std::move(artwork.fakeArtwork);
    core_.images = std::move(artwork.images);
    core_.intentArtwork = std::move(artwork.intentArtwork);
    factories.listManager = [self = QPointer<AppDelegate>(this), playlists = std::weak_ptr<PlaylistsHelper>(core_.playlists)](
                                Library& library, SystemLibraryUpdating&) {
        // The library receives the owning pointer, while listManager_ keeps a weak one.
        // followPlayback uses that weak pointer to tell the manager that the queue moved on,
        // without prolonging its life.
        auto manager = LibraryListManager::make(library, playlists);
        if (self)
            self->listManager_ = manager;
        return std::shared_ptr<LibraryListManaging>(manager);
    };
    // Songs from nearby devices and from folders alike: the folders' removals keep their own key.
    factories.subscriptions = [library = core_.libraryHolder] {
        return Sync::Subscriptions::ofLibrary(library, std::make_shared<FolderSubscriptions>(library));
    };
    PlaybackLaunch::addQueueFactory(factories, core_.libraryHolder);
    // The delete question and the alerts are answered by the same AlertDialogs object, so both
    // attach to the window that is active at the time.
    factories.deleteConfirmation = [dialogs = alertDialogs_] { return dialogs; };
    factories.alerts = [alerts = core_.alerts] { return alerts; };
    return factories;
}

// Connects the queue and the play tracker to the scrobbler, and the queue to the list manager. It
// uses playback_ and scrobbling_ without testing them, so it may run only after both are made.
void AppDelegate::followPlayback()
{
    const QueueEvents& queue = playback_->player->queue().events();
    scrobbling_->scrobbler().followCurrentSong(queue);
    scrobbling_->scrobbler().followPlays(playback_->tracker->events());
    // The closure copies listManager_ as it is now, so the list manager's factory must have run
    // before this line. A manager that has gone since is skipped.
    connect(&queue, &QueueEvents::currentItemChanged, this, [lists = listManager_] {
        if (const auto living = lists.lock())
            living->queueMovedOn();
    });
}

// Makes the shared services in dependency order: backups and validation before the neighbour
// factories that take them, the library before the import, the player and the statistics, and the
// player before the intents and the scrobbling. The window is not made yet, so parts that need it
// get a closure that looks it up later.
void AppDelegate::produceSharedObjects()
{
    // Archived songs and playlists reach the library through the launch's holder.
    core_.libraryAccess = std::make_shared<HeldLibraryAccess>(core_.libraryHolder);
    // The access object reaches the library through the holder, which lets it be installed before
    // there is a library.
    LibraryAccess::install(core_.libraryAccess);
    core_.backups = LibraryBackupManager::inApplicationSupport(core_.libraryHolder);
    core_.validation = LibraryValidationManager::inApplicationSupport();
    TolvaCore::registerArchiveClassMappings();
    LibraryNeighbourFactories neighbours = composeNeighbours();
    core_.libraryActions = std::make_shared<LibraryActions>(core_.alerts);

    // The library file is checked, and the legacy library folded in, on the database queue before the
    // library opens its database; an unreadable file reaches the recovery presenter.
    library_ = Library::create(
        LibraryConfiguration{.location = std::nullopt,
                             .testingMode = false,
                             .requestingUpdate = false,
                             .beforeOpening = MaintenanceLaunch::libraryFilesBeforeOpening([self = QPointer<AppDelegate>(this)] {
                                 if (self && self->core_.recovery)
                                     self->core_.recovery->presentUnreadableLibrary();
                             })},
        std::move(neighbours), core_.libraryHolder);
    // Asked for before the player, the scrobbler and the list manager are attached to the queue
    // further down.
    library_->queue()->loadSavedState();
    printElapsed(QStringLiteral("Delivered library at "));

    produceImport();
    ArtworkLaunch::scheduleMaintenance(core_.artworkDatabase, core_.images);
    MaintenanceLaunch::requestLaunchSnapshot(core_.backups);
    // Folder changes noted while the program was in the background lead to an update pass.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [library = std::weak_ptr<Library>(library_)](Qt::ApplicationState state) {
                    if (const auto living = library.lock(); living && state == Qt::ApplicationActive)
                        MaintenanceLaunch::handleAppDidBecomeActive(*living);
                });
    // Cached reads made while the system library was still connected are rebuilt once.
    if (!VeskKitCore::Defaults::boolFor(SharedContainerDefaults::disconnectedFromSystemLibrary())) {
        // The flag is set in the same step that bumps the fingerprint, so the rebuild happens on
        // the first launch that finds it false and later launches skip it.
        VeskKitCore::Defaults::setBool(true, SharedContainerDefaults::disconnectedFromSystemLibrary());
        library_->bumpChangeFingerprint();
    }
    // One-shot maintenance: each call only queues its task, which decides by its own sentinel.
    library_->launchTasks().runSoundCheckGainRemediation();
    library_->launchTasks().runRecentlyAddedBackfill();
    library_->launchTasks().runReleaseYearBackfill();
    library_->launchTasks().runLyricsBackfill();

    // Needs the library, and comes after produceImport. The player, the tracker and the
    // now-playing centre are kept together in one shared object, which the rest of the class tests
    // for null before reaching for the player.
    playback_ = std::make_shared<PlaybackServices>(PlaybackLaunch::deliverPlayer(*library_, core_.alerts, core_.metadataWriter));
    intents_ = std::make_shared<TolvaIntents>(core_.libraryAccess, playback_->player, core_.intentArtwork);
    printElapsed(QStringLiteral("Delivered player at "));
    // The now-playing centre may be absent. Arguments that come in through it take the same road
    // as those of the launch, but with the current folder as working folder and without a launch
    // hold.
    if (playback_->nowPlaying)
        playback_->nowPlaying->setOpenHandler([self = QPointer<AppDelegate>(this)](const QStringList& arguments) {
            if (self)
                self->openArguments(arguments, QDir::currentPath());
        });
    // Scrobbling follows the play queue from its first current song.
    scrobbling_ = Scrobbling::ScrobblingServices::start(
        scrobblingConnection_ ? scrobblingConnection_() : Scrobbling::ScrobblingConnection{},
        [player = std::weak_ptr<HybridPlayer>(playback_->player)]() -> SongPtr {
            // The current song is asked for at the moment of the call; a player that has gone
            // counts as no song.
            const auto living = player.lock();
            return living ? living->currentSong() : nullptr;
        },
        [](const QUrl& page) { QDesktopServices::openUrl(page); },
        [alerts = core_.alerts](const AlertDescription& alert) { alerts->presentOnTop(alert); });
    followPlayback();
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [self = QPointer<AppDelegate>(this)](Qt::ApplicationState state) {
            if (self && self->scrobbling_ && state == Qt::ApplicationActive)
                self->scrobbling_->applicationActivated();
        });
    // The history and totals follow the tracker before the first listening session can end.
    core_.history = std::make_shared<ListeningHistory>();
    // The data runs in a chain: the tracker reports sessions, the history follows the tracker, the
    // totals follow the history, and the library statistics draw on both. Each link needs the one
    // before it, so the order of these lines cannot be changed.
    core_.history->followSessions(playback_->tracker->events(), library_);
    core_.listeningTotals = std::make_shared<ListeningStats>();
    core_.listeningTotals->followHistory(core_.history->events());
    core_.libraryStats = std::make_shared<LibraryStats>(
        *core_.history, *core_.listeningTotals, [library = std::weak_ptr<Library>(library_)] { return library.lock(); }, true);

    // mainWindow_ is still empty at this point of the launch, so the dialogs ask for their parent
    // when they need it instead of being given one now.
    core_.recovery = LibraryRecoveryPresenter::overBackups(std::make_shared<RecoveryAlertDialogs>([this] { return mainWindow_.get(); }),
                                                           core_.backups);
    core_.recovery->follow(library_->events());

    // The interface starts on the default tint until the window's appearance routine chooses; every
    // theme change then reaches the windows' themable views.
    Theme::setTintColor(Constants::defaultTintColor());
    installThemePropagation();
    new SystemColorScheme(this);
    // Made here so that windowServices and the GetInfo factory, which copy this pointer later, get
    // a provider and not null.
    artwork_ = std::make_shared<ImageManagerArtworkProvider>(core_.images);

    printElapsed(QStringLiteral("Completed shared object production in "));
}

// Builds the roads by which files reach the library. The importer comes first, because the folder
// downloader, the browser server and the nearby devices are all given it; folder subscriptions
// come last, because they use the downloader and report through the nearby events. library_ must
// exist before the call.
void AppDelegate::produceImport()
{
    core_.importer = LocalFileImporter::make(library_);
    const std::shared_ptr<LocalFileImporter>& importer = core_.importer;
    importer->observePreferences();
    // A rewritten file is read again, so the importer's metadata cache holds what the file now says.
    core_.metadataWriter->setCacheRefresher([weak = std::weak_ptr<LocalFileImporter>(importer)](const QString& path) {
        // The writer was made in the constructor, before there was an importer, so the two are
        // linked here, weakly. The result callback is empty on purpose: reading the file is what
        // refreshes the cache, and its result is not needed.
        if (const auto alive = weak.lock())
            alive->extractor().extractSongData({path}, {}, [](const ExtractionResult&) {});
    });
    // Half-done copies of a program that was stopped go; what staging still holds is imported.
    importer->recoverAfterLaunch();
    downloader_ = std::make_shared<FolderSourceDownloader>(importer, library_);
    // The browser server: off until the user turns it on; its uploads come in like received files.
    fileServer_ = std::make_shared<FileServer::FileServerSwitch>(importer);
    fileServer_->observe();
    // Nearby devices: their received files take the same road into the library.
    QPointer<AppDelegate> self(this);
    // The window is passed as a lookup because the launch makes it only after this function; until
    // then the nearby services get null as their parent widget.
    NearbyServices::Parts nearbyParts{library_, importer, fileServer_, [self]() -> QWidget* { return self ? self->mainWindow_.get() : nullptr; },
                                      core_.playlists, core_.images};
    // When a maker for the secret store has been set, its store is handed over; otherwise the
    // services start without one from here. Other methods test nearby_ for null before use.
    nearby_ = nearbySecretStore_ ? NearbyServices::start(std::move(nearbyParts), nearbySecretStore_())
                                 : NearbyServices::start(std::move(nearbyParts));
    // After nearby devices, which make this device's sharing identifier the flags are published under.
    sharedMirrors_ = std::make_unique<Sync::SharedFolderMirrors>(library_);
    sharedMirrors_->apply();
    // A folder subscription's change of standing reaches those who follow the nearby devices' standing.
    core_.folderSubscriptions = FolderSubscriptionSessions::make(
        library_, downloader_, nullptr, [events = nearby_ ? nearby_->eventsHandle() : std::weak_ptr<Multipeer::NearbyEvents>()] {
            Multipeer::emitOnMain(events, &Multipeer::NearbyEvents::peerStatusChanged);
        });
    core_.folderSubscriptions->startIfNeeded();
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [subscriptions = std::weak_ptr<FolderSubscriptionSessions>(core_.folderSubscriptions)](Qt::ApplicationState state) {
                    const auto living = subscriptions.lock();
                    // Sessions that fell due while the program was in the background start when it
                    // becomes active again, in addition to the start at launch above.
                    if (living && state == Qt::ApplicationActive)
                        living->startDueSessions();
                });
    }
}

// Wraps the identifiers in the map that the GetInfo scene also uses, so both callers share one
// lookup.
void AppDelegate::openGetInfo(const QStringList& songIdentifiers)
{
    openGetInfoRequest({{QStringLiteral("songIdentifiers"), songIdentifiers}});
}

// Brings the window forward before handing it the activity, so the user sees the page it leads to.
// Without a main window the activity is dropped.
void AppDelegate::continueActivity(const QString& type, const QVariantMap& userInfo)
{
    auto* window = qobject_cast<MainWindow*>(mainWindow_.get());
    if (!window)
        return;
    activateMainWindow();
    window->continueActivity(type, userInfo);
}

// Shows the subscription as a sheet that blocks the main window and deletes itself on close.
// Without nearby services, or without their subscriptions, it returns and opens nothing, so
// callers need no test of their own.
void AppDelegate::openSubscription(const SyncRelationshipRecord& relationship)
{
    if (!nearby_ || !nearby_->subscriptions())
        return;
    SubscriptionDetailViewController::Parts parts;
    parts.subscriptions = nearby_->subscriptions();
    parts.sessions = nearby_->subscribeSessions();
    parts.local = std::make_shared<Sync::LibrarySyncSide>(library_, core_.playlists);
    // A source counts as available only if it is a peer whose uuid is among the devices discovered
    // at the moment of asking. With sourceKey "A1" and discovered devices "B2" and "A1" the answer
    // is true; for another source kind it is false without a search. The manager is held weakly,
    // and its absence also gives false.
    parts.isSourceAvailable = [manager = std::weak_ptr(nearby_->manager())](const SyncRelationshipRecord& subscription) {
        const auto living = manager.lock();
        if (!living || subscription.sourceKind != SyncRelationshipRecord::SourceKind::peer)
            return false;
        const std::vector<Multipeer::Peer>& peers = living->discoveredPeers();
        return std::any_of(peers.begin(), peers.end(), [&](const Multipeer::Peer& peer) { return peer.uuid == subscription.sourceKey; });
    };
    auto* sheet = new SubscriptionDetailViewController(relationship, std::move(parts), mainWindow_.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

// The songs are looked up first and the scene opens from the callback, with the userInfo the
// lookup hands back. By then the program may be closing, hence the tests of self and windows_.
void AppDelegate::openGetInfoRequest(const QVariantMap& request)
{
    QPointer<AppDelegate> self(this);
    requestGetInfo(request, library_, {}, [self](const QVariantMap& userInfo) {
        if (self && self->windows_)
            self->windows_->open(CoreLabels::reverseDomainPrefix() + QStringLiteral(".getinfo"), userInfo);
    });
}

// Fills the struct through which the main window reaches the rest of the program. Pointers from
// produceSharedObjects are copied; things made after the window are wrapped in closures that test
// for them and do nothing, or return an empty answer, while they are missing.
WindowServices AppDelegate::windowServices()
{
    WindowServices services;
    services.library = library_;
    // Weak, so that neither the window nor the play closures below, which copy this pointer, keep
    // the player alive.
    const std::weak_ptr<HybridPlayer> player = playback_ ? playback_->player : nullptr;
    services.player = player;
    services.playlists = core_.playlists;
    services.libraryActions = core_.libraryActions;
    services.images = core_.images;
    services.alerts = core_.alerts;
    services.powerSaver = powerSaver_;
    services.metadataWriter = core_.metadataWriter;
    services.lyricsFetcher = core_.lyricsFetcher;
    services.folderSubscriptions = core_.folderSubscriptions;
    // Each part of the window adds the pages it provides here.
    auto pages = std::make_shared<PageFactories>();
    installPlayerPages(*pages);
    installDetailPages(*pages);
    installEditorPages(*pages);
    installBrowsePages(*pages);
    pages->searchResults = &makeSearchResultsPage;
    // Nearby devices: the manager exists only once this device's identity is read.
    const auto nearbyPeers = std::make_shared<NearbySidebarPeers>([self = QPointer<AppDelegate>(this)] {
        return self && self->nearby_ ? self->nearby_->manager() : nullptr;
    }, nearby_ ? &nearby_->events() : nullptr);
    installNearbyPages(*pages, nearbyPeers);
    installSyncPages(*pages, fileServer_, core_.folders, syncScreenLink());
    services.pages = pages;
    services.peers = nearbyPeers;
    services.nearbyManager = [nearbyPeers] { return nearbyPeers->manager(); };
    services.nearbyEvents = nearby_ ? &nearby_->events() : nullptr;
    services.artwork = artwork_;
    services.artworkEvents = core_.images ? &core_.images->events() : nullptr;
    services.folderPulls = downloader_ ? &downloader_->events() : nullptr;
    // The entries are put together afresh for each request, so they follow the device's present
    // status. A paired device gets the sync entries first and the subscription entries after them;
    // an unpaired one gets the subscription entries alone.
    services.peerSyncEntries = [self = QPointer<AppDelegate>(this)](const Multipeer::Peer& peer) -> VeskKitCore::Menu::Children {
        if (!self || !self->nearby_)
            return {};
        const std::shared_ptr<NearbyServices>& nearby = self->nearby_;
        // Syncs need the device paired; subscribing may first trust it.
        VeskKitCore::Menu::Children entries;
        if (nearby->manager() && nearby->manager()->status(peer) == Multipeer::Status::paired)
            entries = PeerSyncMenu::entries(
                peer, {nearby->syncHandshake(), nearby->syncProfiles(), nearby->synchronizer(), &menuIcon, self->core_.alerts});
        const auto open = [self](const SyncRelationshipRecord& relationship) {
            if (self)
                self->openSubscription(relationship);
        };
        for (auto& entry : SubscriptionMenu::entries(peer, {nearby->subscribeSessions(), open, &menuIcon}))
            entries.push_back(std::move(entry));
        return entries;
    };
    services.play = [player](const SongList& songs, std::size_t start) {
        // Plays from the chosen song to the end: of five songs with start 2, the third, fourth and
        // fifth are passed on. The test makes an empty list, or a start at or past the end, do
        // nothing, where the range would otherwise begin beyond the list.
        if (start < songs.size())
            PlayActions(player).play(SongList(songs.begin() + static_cast<std::ptrdiff_t>(start), songs.end()),
                                     PlayActions::PlayWhen::now, false);
    };
    services.shuffleLibraryFrom = [player](const SongPtr& song) { PlayActions(player).shuffleLibrary(song); };
    services.playSearchResult = [player](const SongPtr& song) { PlayActions(player).playChosen(song); };
    QPointer<AppDelegate> self(this);
    // The menu's actions are made after the window they parent their dialogs on.
    services.perform = [self](MenuCommand command) {
        if (self && self->menuActions_)
            self->menuActions_->perform(command);
    };
    // Bound after the window is made; from then on the plug-in makes room for the inspector column.
    const auto plugin = [self]() -> std::optional<AppKitBridgeProxy> {
        return self && self->inspector_ ? self->inspector_->bridge() : std::nullopt;
    };
    services.growWindow = [plugin](const QString& scene, double width) {
        const auto bridge = plugin();
        // Without a bridge the answer is false and the plug-in is not called.
        return bridge && bridge->growMainWindow(scene, width);
    };
    services.restoreWindow = [plugin](const QString& scene) {
        const auto bridge = plugin();
        return bridge && bridge->restoreMainWindow(scene);
    };
    services.selectSongs = [self](const SongList& songs) {
        if (self && self->menuActions_)
            self->menuActions_->setFocusSelectedSongs(songs);
    };
    services.setActivePlaylist = [self](const PlaylistPtr& playlist, const void* page) {
        // The bar is rebuilt only when setActivePlaylist answers true. menuBar_ is tested last, so
        // that the playlist is recorded even while there is no bar; testing it first would lose
        // that change.
        if (self && self->menuActions_ && self->menuActions_->setActivePlaylist(playlist, page) && self->menuBar_)
            self->menuBar_->rebuild();
    };
    services.pullFromFolderSource = [downloader = std::weak_ptr<FolderSourceDownloader>(downloader_)](
                                        const QStringList& files, const QString& sourceKey, bool wholeFolder) {
        const auto living = downloader.lock();
        if (!living)
            return;
        std::optional<FolderSource> source;
        // The search does not stop at a match, so the last source with this key counts. A key
        // without a match leaves source empty, and the files are pulled all the same.
        for (const FolderSource& candidate : FolderSourceStore::all())
            if (candidate.sourceKey() == sourceKey)
                source = candidate;
        if (wholeFolder)
            living->pullAndMarkAbsorbed(files, source);
        else
            living->pull(files, source);
    };
    // Dropped files take the command line's road: imported where they are.
    services.importFiles = [self](const QStringList& files) {
        // The list has the shape of a command line: an empty program name, then "--", the
        // customary end of options, then the files. Dropping "a.mp3" gives {"", "--", "a.mp3"}.
        if (self)
            self->openArguments(QStringList{QString(), QStringLiteral("--")} + files, QDir::currentPath());
    };
    return services;
}

// Sends the command straight to the main window, past menuActions_. It does not raise the window,
// so callers that want it seen call activateMainWindow first; without a window nothing happens.
void AppDelegate::performInWindow(MenuCommand command)
{
    if (auto* window = qobject_cast<MainWindow*>(mainWindow_.get()))
        window->perform(command, {});
}

// Starts the restore flow, ending one that is still running, so that restoreFlow_ stands for a
// single flow at a time. Devices, events and prompts come from the nearby services, which may be
// missing; the device list is then empty.
void AppDelegate::startRestoreFlow()
{
    // The local copy keeps the earlier flow alive through end(). Its onEnded resets restoreFlow_,
    // which might otherwise drop the last reference while end() is still running.
    if (const std::shared_ptr<RestoreFlowCoordinator> earlier = restoreFlow_)
        earlier->end();
    QPointer<AppDelegate> self(this);
    RestoreFlowWidgets::Parts screens;
    screens.peers = [self] {
        const auto manager = self && self->nearby_ ? self->nearby_->manager() : nullptr;
        return manager ? manager->discoveredPeers() : std::vector<Multipeer::Peer>{};
    };
    screens.prompts = nearby_ ? nearby_->prompts() : nullptr;
    screens.events = nearby_ ? &nearby_->events() : nullptr;
    screens.importFolder = [self] {
        if (self && self->menuActions_)
            self->menuActions_->perform(MenuCommand::importFolder);
    };
    screens.window = [self]() -> QWidget* { return self ? self->mainWindow_.get() : nullptr; };
    const auto flow = RestoreFlowCoordinator::make(std::make_shared<NearbyRestoreDevices>(nearby_),
                                                   std::make_shared<RestoreFlowWidgets>(std::move(screens)));
    // The flow owns this callback, so it holds itself weakly; a strong pointer would keep the flow
    // alive for good. The comparison lets a flow clear restoreFlow_ only while it is the current
    // one, so an older flow that ends late leaves its successor alone.
    flow->onEnded = [self, weak = std::weak_ptr<RestoreFlowCoordinator>(flow)] {
        if (self && self->restoreFlow_ == weak.lock())
            self->restoreFlow_.reset();
    };
    // Stored before start(), so that a flow which ends at once finds itself here and is cleared.
    restoreFlow_ = flow;
    flow->start();
}

void AppDelegate::openWhatsNew()
{
    // The card stands over the main window, not over a small window that asked for it.
    activateMainWindow();
    WhatsNewView::present();
}

// Makes a new view for each request of the Diagnostics factory. The services and statistics are
// copied in as they are now, while the main window is held by a guarded pointer, because the view
// is a separate window that may still call back after the main one is gone.
QWidget* AppDelegate::makeDiagnosticsView()
{
    DiagnosticsView::Services services;
    services.library = library_;
    services.artworkEvents = core_.images ? &core_.images->events() : nullptr;
    if (playback_)
        services.tracker = playback_->tracker;
    services.listening = {core_.history, core_.listeningTotals, core_.libraryStats};
    QPointer<QWidget> window(mainWindow_.get());
    // Both branches pass the event of the same feed, so that finish() refers to what show() put
    // up.
    services.progress = [window](bool show) {
        auto* main = qobject_cast<MainWindow*>(window.data());
        if (!main)
            return;
        ProgressDisplay* display = main->regularLayout()->progressDisplay();
        const ProgressEvent event = main->regularLayout()->progressFeeds()->nearbyImporting();
        if (show)
            display->show(event, true);
        else
            display->finish(event);
    };
    services.upNext = [window](const SongList& songs) { QueuedSongsToast::presentIn(window, songs); };
    services.syncPanel = [link = syncScreenLink()]() -> QWidget* {
        auto* panel = new SyncDebugHeaderView([link] { return link->snapshot(); });
        if (Multipeer::NearbyEvents* events = link->events())
            panel->follow(*events);
        // The device the snapshot is about, among those reported.
        const auto reported = [link]() -> std::optional<Multipeer::Peer> {
            // Read at each press of a button, not when the panel is made. When the snapshot names
            // no device, or the link no longer knows it, there is no peer and the three actions
            // below do nothing.
            const std::optional<QString> fingerprint = link->snapshot().peerFingerprint;
            return fingerprint ? link->peer(*fingerprint) : std::nullopt;
        };
        panel->disconnectAction = [link, reported] {
            if (const auto peer = reported())
                link->disconnect(*peer);
        };
        panel->syncNowAction = [link, reported] {
            if (const auto peer = reported())
                link->syncNow(*peer);
        };
        panel->configureAction = [link, reported, over = QPointer<QWidget>(panel)] {
            const auto peer = reported();
            if (!peer || !over)
                return;
            presentSyncSheet(new SyncProfileConfigViewController(*peer, link), over);
        };
        return panel;
    };
    return new DiagnosticsView(std::move(services));
}

// Makes the link on the first call and returns that same object afterwards, so the sync pages and
// the diagnostics panel share one. The first call comes from windowServices, after produceImport:
// the two event pointers are fixed at that moment, while the manager and the sync parts are looked
// up at each use.
std::shared_ptr<SyncScreenLink> AppDelegate::syncScreenLink()
{
    if (syncLink_)
        return syncLink_;
    const QPointer<AppDelegate> self(this);
    NearbySyncScreenLink::Parts parts;
    parts.manager = [self] { return self && self->nearby_ ? self->nearby_->manager() : nullptr; };
    parts.sync = [self]() -> PeerSyncMenu::Parts {
        if (!self || !self->nearby_)
            return {};
        const std::shared_ptr<NearbyServices>& nearby = self->nearby_;
        return {nearby->syncHandshake(), nearby->syncProfiles(), nearby->synchronizer(), &menuIcon, self->core_.alerts};
    };
    parts.library = library_;
    parts.events = nearby_ ? &nearby_->events() : nullptr;
    parts.profileEvents = nearby_ ? &nearby_->profileEvents() : nullptr;
    syncLink_ = std::make_shared<NearbySyncScreenLink>(std::move(parts));
    return syncLink_;
}

void AppDelegate::showCarScreen()
{
    // One car at a time: a second request brings the open screen forward.
    if (!carScreen_) {
        auto* screen = new Car::CarScreenWindow(
            Car::carServicesFor(library_, playback_ ? std::weak_ptr<HybridPlayer>(playback_->player) : std::weak_ptr<HybridPlayer>(),
                               core_.libraryActions, core_.images));
        screen->setAttribute(Qt::WA_DeleteOnClose);
        // A guarded pointer: closing the window deletes it and empties carScreen_, so the next
        // request builds a new screen, while a request during its life finds the open one.
        carScreen_ = screen;
    }
    carScreen_->show();
    carScreen_->raise();
    carScreen_->activateWindow();
}

// Fills the services of the menu's actions, makes the actions and the bar, then connects the bar
// to the events that change what it shows. windows_ and inspector_ are passed as plain pointers,
// so they must be made before and live as long as the actions do. The window must really be a
// QMainWindow, since the cast is unchecked.
void AppDelegate::buildMenus(QWidget* window)
{
    auto* main = static_cast<QMainWindow*>(window);
    MenuActions::Services services;
    services.library = library_;
    services.player = playback_ ? playback_->player : nullptr;
    services.playlists = core_.playlists;
    services.recovery = core_.recovery;
    services.libraryActions = core_.libraryActions;
    services.alerts = core_.alerts;
    services.images = core_.images;
    services.windows = windows_.get();
    services.inspector = inspector_.get();
    services.fileServer = fileServer_;
    services.importer = core_.importer;
    QPointer<AppDelegate> self(this);
    services.nearbyManager = [self]() -> std::shared_ptr<Multipeer::MultipeerManager> {
        return self && self->nearby_ ? self->nearby_->manager() : nullptr;
    };
    // Watch sync is made in finishStartup, well after the menus, so it is asked for at each use
    // and is null until then.
    services.watchSync = [self] { return self ? self->watchSync_ : nullptr; };
    services.showMainWindow = [self] {
        if (self)
            self->activateMainWindow();
    };
    services.closeWindow = &WindowCommands::closeActiveWindow;
    services.minimizeWindow = &WindowCommands::minimizeActiveWindow;
    services.showCarScreen = [self] {
        if (self)
            self->showCarScreen();
    };
    // Picked files take the command line's road: classified off the main thread, then imported.
    services.openFiles = [self](const QStringList& files) {
        if (self)
            self->openArguments(QStringList{QString(), QStringLiteral("--")} + files, QDir::currentPath());
    };
    // A connected folder is stored off the main thread (its bookmark reads the disk), then its page shows.
    services.connectFolder = [self](const QString& folder) {
        // The guarded pointer passes through the worker untested and is checked only back on the
        // main thread, where the object lives; a test on the worker could be out of date by the
        // next line.
        VeskKitCore::inBackground([self, folder] {
            // A folder already connected shows its page again.
            std::optional<FolderSource> source = FolderSourceStore::addFolder(folder);
            if (!source)
                source = FolderSourceStore::sourceFor(folder);
            VeskKitCore::onMainQueue([self, folder, source] {
                auto* window = self ? qobject_cast<MainWindow*>(self->mainWindow_.get()) : nullptr;
                if (!window)
                    return;
                // Reached when the folder could neither be added nor found among the connected
                // ones. It is only logged, and the window keeps its page.
                if (!source) {
                    qCWarning(Log::import).noquote() << "The folder could not be connected:" << folder;
                    return;
                }
                window->regularLayout()->content()->showDestination(source->sourceKey());
            });
        });
    };
    services.dialogParent = window;
    services.openWhatsNew = [self] {
        if (self)
            self->openWhatsNew();
    };
    services.restoreFromDevice = [self] {
        if (self)
            self->startRestoreFlow();
    };
    services.window = [self]() -> WindowCommandAnswering* {
        return self ? qobject_cast<MainWindow*>(self->mainWindow_.get()) : nullptr;
    };
    // From here on the closures given out by windowServices find the menu's actions; calls before
    // this line had no effect.
    menuActions_ = std::make_shared<MenuActions>(std::move(services));
    menuBar_ = new MenuBar(main->menuBar(), menuActions_);
    // What the menus show follows the player, the queue and the playlists.
    const auto rebuild = [self] {
        if (self && self->menuBar_)
            self->menuBar_->rebuild();
    };
    // This object is the context of the connections below, so they end with it. Server, library
    // and player are each tested, because a bar without one of them still works and just hears
    // fewer events.
    if (fileServer_)
        connect(&fileServer_->events(), &FileServer::FileServerEvents::runChanged, this, rebuild);
    if (library_)
        connect(&library_->events(), &LibraryEvents::playlistsChanged, this, rebuild);
    if (playback_ && playback_->player) {
        connect(&playback_->player->events(), &PlayerEvents::stateChanged, this, rebuild);
        const QueueEvents& queue = playback_->player->queue().events();
        connect(&queue, &QueueEvents::modesChanged, this, rebuild);
        connect(&queue, &QueueEvents::currentItemChanged, this, rebuild);
    }
}

void AppDelegate::bindPlugin()
{
    // The desktop extras of the plug-in, when it is installed; the program runs the same without them.
    const std::weak_ptr<HybridPlayer> player = playback_ ? playback_->player : nullptr;
    const std::weak_ptr<MenuActions> actions = menuActions_;
    // Turns a command into a callback for the dock. The actions are locked when the callback runs,
    // so an entry that outlives the menu's actions does nothing.
    const auto command = [actions](MenuCommand which) {
        return [actions, which] {
            if (const auto menu = actions.lock())
                menu->perform(which);
        };
    };
    DockMenuSource dock;
    // Reads the player whenever the dock asks, so the entries match the moment. Missing names
    // become empty strings. Playing is read outside the test for a song, so it is reported even
    // without one; without a player the defaults stay.
    dock.state = [player] {
        InspectorManager::NowPlaying now;
        if (const auto shared = player.lock()) {
            if (const SongPtr song = shared->currentSong()) {
                now.hasSong = true;
                now.title = song->title().value_or(QString());
                now.albumArtist = song->albumArtistName().value_or(QString());
                now.artist = song->artistName().value_or(QString());
            }
            now.playing = shared->state() == PlaybackState::playing;
        }
        return InspectorManager::dockState(now);
    };
    dock.playPause = command(MenuCommand::playPause);
    dock.previous = command(MenuCommand::previousTrack);
    dock.next = command(MenuCommand::nextTrack);
    dock.shuffleAll = command(MenuCommand::shuffleAll);
    QPointer<AppDelegate> self(this);
    dock.search = [self] {
        if (!self)
            return;
        // The window comes first, because search opens inside it and the program may be behind
        // others when the dock is used.
        self->activateMainWindow();
        self->performInWindow(MenuCommand::openSearch);
    };
    inspector_->setup(dock);
}

void AppDelegate::runLaunchBookkeeping()
{
    LaunchBookkeepingInputs inputs;
    // Taken in UTC, so a change of time zone between two launches does not shift the recorded
    // instant.
    inputs.launchInstant = QDateTime::currentDateTimeUtc();
    inputs.shortVersion = ApplicationConstants::appShortVersion();
    inputs.defaultTint = Constants::defaultTintColor();
    inputs.deviceModelName = QSysInfo::prettyProductName();
    inputs.isDesktop = true;
    LaunchBookkeeping::run(inputs);
}

// Classifies the arguments on a worker, then splits them: file sets that are only imported start
// from the worker, the rest goes to openRequests on the main thread. The launch hold travels with
// whichever part imports. The launch passes one only if there is more than the program name:
// {"tolva"} brings none, {"tolva", "a.mp3"} brings one.
void AppDelegate::openArguments(const QStringList& arguments, const QString& workingFolder, std::shared_ptr<void> launchHold)
{
    // Telling files from folders touches the disk (a slow or hung mount): a worker does it, in the order
    // given, and what it found is opened here.
    VeskKitCore::inBackground([self = QPointer<AppDelegate>(this), arguments, workingFolder, importer = core_.importer,
                               folders = std::weak_ptr<ExternalFolderManager>(core_.folders),
                               library = std::weak_ptr<Library>(library_), launchHold = std::move(launchHold)]() mutable {
        auto requests = IncomingRequests::classifyArguments(arguments, workingFolder);
        // Files and folders only to import start here, so that they are walked and read while the window
        // is still being built and drawn; a file that plays is left to the main thread.
        std::vector<IncomingRequest> files;
        std::copy_if(requests.begin(), requests.end(), std::back_inserter(files), isFileRequest);
        // "a.mp3" with "b.mp3" starts its import here; "a.mp3" alone stays in requests, since it
        // has to be played through the player on the main thread.
        if (!files.empty() && !playsOnceImported(files)) {
            // Taken out once copied, so that openRequests does not import the same files again.
            std::erase_if(requests, isFileRequest);
            // The move leaves launchHold empty, so the closure for the main thread carries nothing
            // and the import alone decides when the library's launch passes may go on.
            importRequests(files, self, importer, library, folders, std::move(launchHold));
        }
        // A desktop action does nothing on an empty library; counting reads the database, so here.
        const bool anyShortcut = std::any_of(requests.begin(), requests.end(), [](const IncomingRequest& request) {
            return request.kind == IncomingRequest::Kind::shortcut;
        });
        // Without a shortcut the library is not touched and libraryEmpty is simply true;
        // openRequests reads it for shortcuts alone. A library that has already gone counts as
        // empty too.
        const auto held = anyShortcut ? library.lock() : nullptr;
        const bool libraryEmpty = !held || held->isEmpty();
        // If no import began above, the hold goes along with the requests, either for a file that
        // plays or to be dropped when they have been handled.
        VeskKitCore::onMainQueue([self, requests = std::move(requests), libraryEmpty, launchHold] {
            if (self)
                self->openRequests(requests, libraryEmpty, launchHold);
        });
    });
}

// Describes the present moment, lets ShortcutItems decide what the action means in it, and offers
// a performer for each outcome. Play and pause go directly to the player; shuffle and next go
// through the menu's actions, so they act just as the menu entries do.
void AppDelegate::runShortcut(const QString& type, bool libraryEmpty)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::shared_ptr<HybridPlayer> player = playback_ ? playback_->player : nullptr;
    ShortcutItems::Moment moment;
    // False until library, player and menus all exist, so an action that arrives too early can be
    // told from one the program can carry out.
    moment.launched = library_ && player && menuActions_;
    moment.libraryEmpty = libraryEmpty;
    moment.hasCurrentSong = player && player->currentSong();
    const std::weak_ptr<MenuActions> actions = menuActions_;
    const auto command = [actions](MenuCommand which) {
        return [actions, which] {
            if (const auto menu = actions.lock())
                menu->perform(which);
        };
    };
    const std::weak_ptr<HybridPlayer> weakPlayer = player;
    ShortcutItems::Performers performers;
    performers.searchMusic = [this] {
        activateMainWindow();
        performInWindow(MenuCommand::openSearch);
    };
    performers.shufflePlayAll = command(MenuCommand::shuffleAll);
    performers.play = [weakPlayer] {
        if (const auto living = weakPlayer.lock())
            living->play();
    };
    performers.pause = [weakPlayer] {
        if (const auto living = weakPlayer.lock())
            living->pause();
    };
    performers.skipToNext = command(MenuCommand::nextTrack);
    // A false answer means that no performer ran for this action at this moment. That is logged,
    // not shown to the user.
    if (!ShortcutItems::perform(ShortcutItems::decide(type, moment), performers))
        qCInfo(Log::shell).noquote() << "Desktop action" << type << "has nothing to do now";
}

// Walks the requests in the order given. Shortcuts and own addresses run at once, while refusals
// and files are gathered, so that several refused arguments go out in one call and several files
// in one import. libraryEmpty is the worker's count and matters to shortcuts alone.
void AppDelegate::openRequests(const std::vector<IncomingRequest>& requests, bool libraryEmpty, std::shared_ptr<void> launchHold)
{
    std::vector<IncomingRequest> files;
    QStringList refused;
    QStringList reasons;
    for (const IncomingRequest& request : requests) {
        if (request.kind == IncomingRequest::Kind::shortcut) {
            runShortcut(ShortcutItems::typeOfArgument(request.argument), libraryEmpty);
        } else if (request.kind == IncomingRequest::Kind::rejected) {
            refused << request.argument;
            reasons << request.reason;
        } else if (request.kind == IncomingRequest::Kind::ownUrl) {
            openOwnUrl(request.url);
        } else if (isFileRequest(request)) {
            files.push_back(request);
        }
    }
    // A notice is logged too: a command line hears of it as well as the window.
    CommandLineOpen::refuse(refused, reasons);
    // Returning here also drops this function's share of the launch hold, so a launch with a
    // shortcut or an address alone does not keep the library's passes waiting.
    if (files.empty())
        return;
    if (playsOnceImported(files)) {
        // Let go with the callback, once the song is known or the import gave up.
        auto importHold = std::make_shared<std::shared_ptr<void>>(std::move(launchHold));
        const std::weak_ptr<HybridPlayer> player = playback_ ? playback_->player : nullptr;
        // The hold sits inside a second shared pointer so that copies of the last callback share
        // one slot: reset() through one of them empties it for all. If the callback is destroyed
        // without being called, the slot goes with its last copy and the hold is let go just the
        // same.
        OpenedFiles::importAndPlay(
            CommandLineOpen::fromRequests(files), core_.importer, library_,
            [player](const SongPtr& song) { PlayActions(player).play({song}, PlayActions::PlayWhen::now, false); },
            [importHold] { importHold->reset(); });
        return;
    }
    importRequests(files, QPointer<AppDelegate>(this), core_.importer, library_, core_.folders, std::move(launchHold));
}

// Can run on a worker thread, as openArguments calls it from there. It therefore gets what it
// needs as arguments and reads no member of the object directly; only the summary callback looks
// at self, after testing it.
void AppDelegate::importRequests(const std::vector<IncomingRequest>& files, QPointer<AppDelegate> self,
                                 std::shared_ptr<LocalFileImporter> importer, std::weak_ptr<Library> library,
                                 std::weak_ptr<ExternalFolderManager> folders, std::shared_ptr<void> launchHold)
{
    // Let go at the summary, or with the callback should the import never reach one.
    auto importHold = std::make_shared<std::shared_ptr<void>>(std::move(launchHold));
    CommandLineOpen::open(CommandLineOpen::fromRequests(files), importer, library,
                          [self, folders, importHold](const LocalFileImporter::Summary& summary) {
                              importHold->reset();
                              // A summary with added 0 brings no alert. From one added song on,
                              // showIfNeeded decides whether this import calls for it.
                              if (summary.added > 0 && self && self->mainWindow_)
                                  FirstImportAlert::showIfNeeded(self->mainWindow_.get(), folders);
                          });
}

namespace {

// Long addresses are cut, so that the banner stays a short sentence.
QString refusedAddress(const QUrl& url)
{
    // Full encoding keeps the text to plain characters, with a space shown as %20. An address of
    // 500 characters is cut to its first 200; a shorter one stays whole. The result is for display
    // and is not parsed again.
    return url.toString(QUrl::FullyEncoded).left(200);
}

} // namespace

// Tells three cases apart: a command of the program, an address that names something in the
// library, and anything else, which is refused with a notice. A command is recognised first, so
// the entity parser is asked only when there is none.
void AppDelegate::openOwnUrl(const QUrl& url)
{
    const auto command = IncomingRequests::ownCommand(url);
    if (!command && EntityUrl::parse(url.toString(QUrl::FullyEncoded))) {
        // Before the launch made the player there is nothing to play it with.
        if (!intents_) {
            Notices::post(Notice::Kind::requestRefused, "Notices.NotInLibrary", {refusedAddress(url)}, {});
            return;
        }
        // The answer comes through a callback. The window is raised only after a success; a
        // failure posts its notice even if this object has gone by then, because posting does not
        // need it.
        intents_->playUrl(url, [self = QPointer<AppDelegate>(this), url](bool played) {
            if (played && self)
                self->activateMainWindow();
            else if (!played)
                Notices::post(Notice::Kind::requestRefused, "Notices.NotInLibrary", {refusedAddress(url)}, {});
        });
        return;
    }
    if (!command) {
        Notices::post(Notice::Kind::requestRefused, "Notices.UnsupportedAddress", {refusedAddress(url)}, {});
        return;
    }
    using Command = IncomingRequests::OwnCommand;
    if (*command == Command::openPlayer) {
        activateMainWindow();
        performInWindow(MenuCommand::goToNowPlaying);
    } else if (menuActions_) {
        // Next track is the remaining case: openPlayer is handled above, and playPause and
        // previous are tested here. A command added to OwnCommand needs its own test, or it would
        // skip to the next track.
        menuActions_->perform(*command == Command::playPause  ? MenuCommand::playPause
                              : *command == Command::previous ? MenuCommand::previousTrack
                                                              : MenuCommand::nextTrack);
    }
}

// Makes a new object at each call from the library and player of that moment. Called before the
// launch made them, it passes null for both.
std::shared_ptr<IntentActions> AppDelegate::makeIntentActions() const
{
    return std::make_shared<IntentActions>(library_, IntentPlayback::onPlayer(playback_ ? playback_->player : nullptr, core_.libraryActions));
}

// Null until produceSharedObjects has made the playback services.
std::shared_ptr<HybridPlayer> AppDelegate::player() const
{
    return playback_ ? playback_->player : nullptr;
}

// show() also brings back a window the user closed, since closing only hides it; raise() and
// activateWindow() then put it in front and give it the focus. Before the launch has stored the
// window this does nothing.
void AppDelegate::activateMainWindow()
{
    if (!mainWindow_)
        return;
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

// The last step of the launch, run on the main queue once the library has loaded. It starts watch
// sync, marks the program as started and calls those who asked to be told through whenStarted.
void AppDelegate::finishStartup()
{
    // Watch sync reads the library's database: it starts (when its switch is on) once that is open.
    watchSync_ = std::make_shared<WatchSyncService>(library_);
    watchSync_->observe();
    printElapsed(QStringLiteral("Startup complete at "));
    started_ = true;
    // The list is swapped out before it is walked, and started_ is already set. A waiter that
    // calls whenStarted itself is therefore answered at once and does not append to a list being
    // walked.
    for (const auto& done : std::exchange(startWaiters_, {}))
        done();
}

// Calls back at once after the start, otherwise in the order of asking when finishStartup runs.
// Flag and list have no lock; keeping to the main thread is what protects them.
void AppDelegate::whenStarted(std::function<void()> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (started_)
        done();
    else
        startWaiters_.push_back(std::move(done));
}

} // namespace Tolva
