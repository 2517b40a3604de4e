#include "TolvaCore/Library/Library.h"

#include "TolvaCore/Library/Neighbours/DetachedListManager.h"
#include "TolvaCore/Library/QueueOwnerRelease.h"
#include "TolvaCore/Library/Neighbours/TagLibTagReader.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

namespace Tolva {

namespace {

std::mutex sharedMutex;
std::shared_ptr<Library> sharedLibrary;

constexpr double saveRequestDelaySeconds = 3.0;
constexpr double userPlaylistsRetrySeconds = 5.0;
constexpr int userPlaylistsMaximumAttempts = 3;

const VeskKitCore::Defaults::Key& disconnectedFromSystemLibraryKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("disconnectedFromSystemLibrary"));
    return key;
}

const VeskKitCore::Defaults::Key& didSeedMockLibraryKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("didSeedMockLibrary"));
    return key;
}

template <class T, class Factory, class... Args>
std::shared_ptr<T> makeNeighbour(const Factory& factory, std::shared_ptr<T> fallback, Args&... args)
{
    if (factory)
        if (auto made = factory(args...))
            return made;
    return fallback;
}

} // namespace

Library::Library(PrivateTag, LibraryConfiguration configuration)
    : LibraryState(std::move(configuration))
{
    const auto& factories = LibraryNeighbourFactories::installed();
    LibraryNeighbours neighbours;
    neighbours.queue = makeNeighbour<PlayQueueing>(factories.queue, std::make_shared<DetachedPlayQueue>());
    neighbours.validation = makeNeighbour<LibraryValidating>(factories.validation, std::make_shared<DetachedValidation>());
    neighbours.backups = makeNeighbour<LibraryBackingUp>(factories.backups, std::make_shared<UnavailableBackups>());
    neighbours.artwork = makeNeighbour<ArtworkCaching>(factories.artwork, std::make_shared<DetachedArtworkCaches>());
    neighbours.flagCloudSync =
        makeNeighbour<FlagCloudSyncing>(factories.flagCloudSync, std::make_shared<DetachedFlagCloudSync>());
    neighbours.tagReader = makeNeighbour<LibraryTagReading>(factories.tagReader, std::make_shared<TagLibTagReader>());
    neighbours.deleteConfirmation =
        makeNeighbour<DeleteConfirming>(factories.deleteConfirmation, neighbours.deleteConfirmation);
    neighbours.subscriptions = makeNeighbour<LibrarySubscriptions>(factories.subscriptions, neighbours.subscriptions);
    neighbours.fileRemover = makeNeighbour<LibraryFileRemoving>(factories.fileRemover, neighbours.fileRemover);
    setNeighbours(std::move(neighbours));
    std::lock_guard lock(savedMutex_);
    lastSaved_ = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

Library::~Library()
{
    observations_.clear();
    if (needsSave_.load())
        saveLibraryIfNeeded();
}

LibraryNeighbourFactories& LibraryNeighbourFactories::installed()
{
    static LibraryNeighbourFactories factories;
    return factories;
}

// MARK: Construction

Library& Library::shared()
{
    if (auto library = sharedPointer())
        return *library;
    create(false);
    return *sharedPointer();
}

std::shared_ptr<Library> Library::sharedPointer()
{
    std::lock_guard lock(sharedMutex);
    return sharedLibrary;
}

void Library::setShared(std::shared_ptr<Library> library)
{
    std::shared_ptr<Library> previous;
    {
        std::lock_guard lock(sharedMutex);
        previous = std::exchange(sharedLibrary, std::move(library));
    }
}

std::optional<std::uint64_t> Library::entityVersionStamp(const std::weak_ptr<Library>& library)
{
    if (const auto owner = library.lock())
        return owner->entityCache().version();
    return std::nullopt;
}

std::shared_ptr<Library> Library::create(bool requestingUpdate)
{
    return create(LibraryConfiguration{.location = std::nullopt, .testingMode = false, .requestingUpdate = requestingUpdate});
}

std::shared_ptr<Library> Library::construct(LibraryConfiguration configuration)
{
    auto library = std::make_shared<Library>(PrivateTag{}, std::move(configuration));
    library->attach(library.get(), library);
    return library;
}

std::shared_ptr<Library> Library::create(LibraryConfiguration configuration)
{
    const bool requestingUpdate = configuration.requestingUpdate;
    auto library = construct(std::move(configuration));
    setShared(library);
    library->commonInit();
    if (requestingUpdate)
        library->setNeedsUpdate();
    return library;
}

std::shared_ptr<Library> Library::makeForTesting(const SongList& testingSongs,
                                                 std::optional<LibraryDatabase::Location> location)
{
    auto library = construct(LibraryConfiguration{
        .location = location.value_or(LibraryDatabase::Location::inMemory()), .testingMode = true, .requestingUpdate = false});
    library->seedTestingSongs(testingSongs);
    setShared(library);
    library->setUserPlaylistsLoaded(true);
    library->commonInit();
    library->debugLog(QStringLiteral("Initialized new Library with %1 songs (testing mode)").arg(testingSongs.size()));
    return library;
}

void Library::seedTestingSongs(const SongList& songs)
{
    try {
        auto database = std::make_shared<LibraryDatabase>(*configuration().location);
        installDatabase(database);
        if (!songs.empty())
            database->saveSongs(songs, false);
        database->setMetaValue(QStringLiteral("testing-mode-seed"), QStringLiteral("archive_imported_v1"));
    } catch (const std::exception& error) {
        debugLog(QStringLiteral("Testing library seed failed: ") + QString::fromUtf8(error.what()));
    }
}

void Library::commonInit()
{
    enqueueOnDatabaseQueue([](Library& library) { library.openDatabase(); });

    const auto& factories = LibraryNeighbourFactories::installed();
    LibraryNeighbours neighbours = this->neighbours();
    neighbours.systemLibraryUpdater = makeNeighbour<SystemLibraryUpdating>(
        factories.systemLibraryUpdater, std::make_shared<UnavailableSystemLibrary>(), *this);
    neighbours.updateHelper = makeNeighbour<LibraryUpdateHelping>(
        factories.updateHelper, std::make_shared<DetachedUpdateHelper>(), *this, *neighbours.systemLibraryUpdater);
    neighbours.updateHelper->setFinalContainerReady([weak = weak_from_this()](const LibraryUpdateContainer& container) {
        withLiving(weak, [&](Library& library) {
            library.addUpdateOperation(
                [weak, container] { withLiving(weak, [&](Library& living) { living.converge(container); }); });
        });
    });
    neighbours.listManager = makeNeighbour<LibraryListManaging>(
        factories.listManager, std::make_shared<DetachedListManager>(), *this, *neighbours.systemLibraryUpdater);
    setNeighbours(neighbours);

    neighbours.listManager->buildLists();
    updateDynamicLists();

    enqueueOnDatabaseQueue([](Library& library) { library.runStartupLoad(); });
    setNeedsUpdate();
    neighbours.updateHelper->startMonitoringIfEnabled();
    observeNotifications();
    neighbours.updateHelper->startMonitoringIfEnabled();
    didFinishCommonInit_.store(true);
}

void Library::observeNotifications()
{
    auto& center = VeskKitCore::NotificationCenter::defaultCenter();
    const auto observe = [&](const QString& name, void (*handler)(Library&, const VeskKitCore::Notification&)) {
        observations_.push_back(center.addObserver(
            name, nullptr, [weak = weak_from_this(), handler](const VeskKitCore::Notification& notification) {
                if (auto library = weak.lock())
                    handler(*library, notification);
            }));
    };
    observe(LibraryNotifications::accessStatusUpdated(),
            [](Library& library, const auto&) { library.systemLibraryAuthorizationChanged(); });
    observe(VeskKitCore::Defaults::Notifications::defaultsChanged(),
            [](Library& library, const auto& notification) { library.preferencesChanged(notification); });
    observe(LibraryNotifications::convergenceRequested(),
            [](Library& library, const auto&) { library.convergeWithCurrentSongs(); });
    observe(LibraryNotifications::saveRequested(), [](Library& library, const auto&) { library.saveLibraryIfNeeded(); });
    observe(LibraryNotifications::smartPlaylistUpdateRequested(),
            [](Library& library, const auto&) { library.updateDynamicLists(); });
    observe(LibraryNotifications::utilityListsChanged(), [](Library& library, const auto&) { library.updateUtilityLists(); });
    observe(LibraryNotifications::updateRequested(), [](Library& library, const auto&) { library.updateLibraryIfNeeded(); });
    observe(LibraryNotifications::externalFolderChanged(),
            [](Library& library, const auto&) { library.handleExternalFolderChanged(); });
}

// MARK: Start-up load

void Library::runStartupLoad()
{
    const auto step = [this](const char* name, const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& error) {
            debugLog(QStringLiteral("Start-up %1 failed: %2").arg(QString::fromUtf8(name), QString::fromUtf8(error.what())));
        }
    };
    step("snapshot import", [this] { importFallbackSnapshotIfNeeded(); });
    step("sidecar removal", [this] { removeLegacySidecars(); });
    entityCache().bumpVersion();
    scheduleUserPlaylistsRetry();
}

// Reads the stored user playlists and installs them on the main queue. A failed read leaves the
// playlists unloaded, so no save can replace the stored playlists with an empty or partial list; the
// read is tried again a few times.
void Library::scheduleUserPlaylistsRetry()
{
    const int attempt = ++userPlaylistLoadAttempts_;
    try {
        PlaylistList playlists = fetchUserPlaylists();
        VeskKitCore::onMainQueue([weak = weak_from_this(), playlists = std::move(playlists)] {
            if (auto library = weak.lock())
                library->installUserPlaylists(playlists);
        });
        return;
    } catch (const std::exception& error) {
        debugLog(QStringLiteral("Library: loading user playlists failed: ") + QString::fromUtf8(error.what()));
    }
    VeskKitCore::onMainQueue([weak = weak_from_this(), attempt] {
        auto library = weak.lock();
        if (!library)
            return;
        if (attempt == 1) {
            library->noteChange(ChangeKind::fullRefresh);
            library->enqueueOnDatabaseQueue([](Library& library) { library.runLaunchValidation(); });
        }
        if (attempt < userPlaylistsMaximumAttempts)
            VeskKitCore::delay(userPlaylistsRetrySeconds, [weak] {
                if (auto library = weak.lock())
                    library->enqueueOnDatabaseQueue([](Library& library) { library.scheduleUserPlaylistsRetry(); });
            });
    });
}

void Library::installUserPlaylists(const PlaylistList& playlists)
{
    auto& manager = listManager();
    if (!playlists.empty() && manager.playlists().user.empty()) {
        manager.setUserPlaylists(playlists);
        debugLog(QStringLiteral("Library: Loaded %1 user playlists from DB").arg(playlists.size()));
        VeskKitCore::onMainQueue([manager = neighbours().listManager] { manager->notifyPlaylistsUpdated(false); });
    }
    const bool firstAttempt = userPlaylistLoadAttempts_.load() == 1;
    setUserPlaylistsLoaded(true);
    if (firstAttempt) {
        noteChange(ChangeKind::fullRefresh);
        enqueueOnDatabaseQueue([](Library& library) { library.runLaunchValidation(); });
    }
}

void Library::runLaunchValidation()
{
    if (VeskKitCore::Defaults::boolFor(didSeedMockLibraryKey()))
        return;
    const auto validation = neighbours().validation;
    const LibraryValidating::Result result = validation->validate();
    if (result.outcome == LibraryValidating::Outcome::suspicious || result.outcome == LibraryValidating::Outcome::critical)
        VeskKitCore::onMainQueue([validation, discrepancies = result.discrepancies] {
            validation->reportDiscrepancies(discrepancies);
        });
}

// MARK: Saving

void Library::setNeedsSave()
{
    if (isInTestingMode() || needsSave_.exchange(true))
        return;
    VeskKitCore::delay(saveRequestDelaySeconds, [] {
        VeskKitCore::NotificationCenter::defaultCenter().enqueue(
            {LibraryNotifications::saveRequested(), nullptr, {}},
            VeskKitCore::NotificationCenter::PostingStyle::whenIdle);
    });
}

void Library::saveLibraryIfNeeded()
{
    if (!needsSave_.exchange(false))
        return;
    {
        std::lock_guard lock(savedMutex_);
        lastSaved_ = VeskKitCore::Clock::current().now();
    }
    neighbours().validation->updateExpectations(*this);
}

QDateTime Library::lastSaved() const
{
    std::lock_guard lock(savedMutex_);
    return lastSaved_;
}

// MARK: Accessors

std::shared_ptr<LibraryUpdateObserving> Library::updateObserver() const
{
    std::lock_guard lock(observerMutex_);
    return updateObserver_.lock();
}

void Library::setUpdateObserver(const std::weak_ptr<LibraryUpdateObserving>& observer)
{
    std::lock_guard lock(observerMutex_);
    updateObserver_ = observer;
}

bool Library::isSystemLibraryConnected() const
{
    if (VeskKitCore::Defaults::boolFor(disconnectedFromSystemLibraryKey()))
        return false;
    const auto updater = neighbours().systemLibraryUpdater;
    return updater && updater->isAuthorized();
}

PlayQueueing& Library::queue() const
{
    return *neighbours().queue;
}

void Library::setQueue(std::shared_ptr<PlayQueueing> queue)
{
    if (!queue)
        return;
    LibraryNeighbours updated = neighbours();
    updated.queue = std::move(queue);
    setNeighbours(std::move(updated));
}

LibraryListManaging& Library::listManager() const
{
    return *neighbours().listManager;
}

PlaylistList Library::smartPlaylists() const { return listManager().playlists().smart; }
PlaylistList Library::utilityPlaylists() const { return listManager().playlists().utility; }
PlaylistList Library::systemLibraryPlaylists() const { return listManager().playlists().systemLibrary; }
PlaylistList Library::userPlaylists() const { return listManager().playlists().user; }
AlbumList Library::favoriteAlbums() const { return listManager().lists().favoriteAlbums; }
AlbumList Library::recentlyAddedAlbums() const { return listManager().lists().recentlyAddedAlbums; }
SongList Library::mostPlayedSongs() const { return listManager().lists().mostPlayedSongs; }
AlbumList Library::mostPlayedAlbums() const { return listManager().lists().mostPlayedAlbums; }

PlaylistList Library::allPlaylists() const
{
    const LibraryPlaylistGroups groups = listManager().playlists();
    PlaylistList all = groups.smart;
    all.insert(all.end(), groups.user.begin(), groups.user.end());
    return all;
}

void Library::updateUtilityLists()
{
    listManager().buildLists();
    updateDynamicLists();
}

void Library::importSystemLibraryPlaylists()
{
    const LibraryNeighbours services = neighbours();
    services.listManager->appendUserPlaylists(services.systemLibraryUpdater->systemLibraryPlaylists());
    VeskKitCore::onMainQueue([manager = services.listManager] { manager->notifyPlaylistsUpdated(false); });
    setNeedsSave();
}

int Library::addMissingSongs(const SongList& songs, Playlist& playlist)
{
    SongList current = playlist.songs();
    const EntitySet<Song> present(current.begin(), current.end());
    SongList missing;
    for (const SongPtr& song : songs)
        if (song && !present.contains(song))
            missing.push_back(song);
    if (!missing.empty()) {
        current.insert(current.end(), missing.begin(), missing.end());
        playlist.setSongs(std::move(current));
    }
    return static_cast<int>(missing.size());
}

} // namespace Tolva
