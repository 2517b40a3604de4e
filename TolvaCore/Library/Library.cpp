#include "TolvaCore/Library/Library.h"

#include "TolvaCore/Library/Neighbours/DetachedListManager.h"
#include "TolvaCore/Library/Neighbours/LocalFieldVersionStamps.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Tally/KeptTally.h"
#include "TolvaCore/References/SongRefManager.h"
#include "TagBridge/TagLibTagReader.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/FreedMemory.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

namespace {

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

Library::Library(PrivateTag, LibraryConfiguration configuration, LibraryNeighbourFactories neighbourFactories)
    : neighbourFactories_(std::move(neighbourFactories)),
      context_(std::make_unique<LibraryContext>(std::move(configuration))),
      updateOperations_(context_->databaseQueue()),
      safeguard_(*context_),
      entities_(*context_),
      caches_(*context_, entities_),
      lookups_(*context_, entities_, caches_),
      changes_(*context_, caches_, updateOperations_),
      playlists_(*context_, changes_),
      lists_(*context_, entities_, lookups_),
      search_(*context_, lookups_, caches_, playlists_),
      sections_(*context_, entities_, caches_),
      views_(*context_, search_),
      browsing_(*context_, caches_, lists_, sections_, views_, playlists_),
      jsonWriter_(*context_, sections_, playlists_),
      mirror_(*context_, entities_, changes_),
      mutations_(*context_, entities_, lookups_, mirror_, changes_, safeguard_, updateOperations_),
      updates_(*context_, entities_, mirror_, mutations_, changes_, safeguard_, updateOperations_),
      launchTasks_(*context_, changes_),
      playlistStore_(*context_, mirror_),
      userMetadataStore_(*context_, mirror_, changes_),
      lyricsStore_(mirror_)
{
    LibraryNeighbours neighbours;
    const auto& factories = neighbourFactories_;
    neighbours.queue = makeNeighbour<PlayQueueing>(factories.queue, std::make_shared<DetachedPlayQueue>(), events(),
                                                   songRefs()->events());
    neighbours.validation = makeNeighbour<LibraryValidating>(factories.validation, std::make_shared<DetachedValidation>());
    neighbours.backups = makeNeighbour<LibraryBackingUp>(factories.backups, std::make_shared<UnavailableBackups>());
    neighbours.artwork = makeNeighbour<ArtworkCaching>(factories.artwork, std::make_shared<DetachedArtworkCaches>());
    neighbours.flagCloudSync =
        makeNeighbour<FlagCloudSyncing>(factories.flagCloudSync, std::make_shared<LocalFieldVersionStamps>(mirror_, context_->events()));
    neighbours.tagReader = makeNeighbour<LibraryTagReading>(factories.tagReader, std::make_shared<TagLibTagReader>());
    neighbours.deleteConfirmation =
        makeNeighbour<DeleteConfirming>(factories.deleteConfirmation, neighbours.deleteConfirmation);
    neighbours.alerts = makeNeighbour<AlertPresenting>(factories.alerts, neighbours.alerts);
    neighbours.subscriptions = makeNeighbour<LibrarySubscriptions>(factories.subscriptions, neighbours.subscriptions);
    neighbours.fileRemover = makeNeighbour<LibraryFileRemoving>(factories.fileRemover, neighbours.fileRemover);
    context_->setNeighbours(std::move(neighbours));
    std::lock_guard lock(savedMutex_);
    lastSaved_ = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

Library::~Library()
{
    context_->beginEnding();
    if (context_->needsSave())
        saveLibraryIfNeeded();
}

// A library's millions of small blocks are freed into the arenas of the threads that made them; kept
// there, each library opened after it in the process would add its own beside them.
Library::FreedMemoryHandBack::~FreedMemoryHandBack()
{
    VeskKitCore::handBackFreedMemory();
}

// MARK: Construction

std::optional<std::uint64_t> Library::entityVersionStamp(const std::weak_ptr<Library>& library)
{
    if (const auto owner = library.lock())
        return owner->context().entityCache().version();
    return std::nullopt;
}

std::shared_ptr<Library> Library::create(bool requestingUpdate)
{
    return create(LibraryConfiguration{.location = std::nullopt, .testingMode = false, .requestingUpdate = requestingUpdate, .beforeOpening = {}});
}

std::shared_ptr<Library> Library::construct(LibraryConfiguration configuration, LibraryNeighbourFactories neighbours)
{
    auto library = makeQueueOwner<Library>(PrivateTag{}, std::move(configuration), std::move(neighbours));
    library->context_->attach(library);
    return library;
}

std::shared_ptr<Library> Library::create(LibraryConfiguration configuration, LibraryNeighbourFactories neighbours,
                                        const std::shared_ptr<LibraryHolder>& holder)
{
    const bool requestingUpdate = configuration.requestingUpdate;
    auto library = construct(std::move(configuration), std::move(neighbours));
    SongRefManager::backgroundOperationQueue().async([refs = library->songRefs()] { refs->removeLegacyArchive(); });
    if (holder)
        holder->hold(library);
    library->commonInit();
    if (requestingUpdate)
        library->updates_.setNeedsUpdate();
    return library;
}

std::shared_ptr<Library> Library::makeForTesting(const SongList& testingSongs,
                                                 std::optional<LibraryDatabase::Location> location,
                                                 LibraryNeighbourFactories neighbours)
{
    auto library = construct(LibraryConfiguration{.location = location.value_or(LibraryDatabase::Location::inMemory()),
                                                  .testingMode = true,
                                                  .requestingUpdate = false,
                                                  .beforeOpening = {}},
                             std::move(neighbours));
    library->seedTestingSongs(testingSongs);
    library->context_->setUserPlaylistsLoaded(true);
    library->commonInit();
    library->context_->debugLog(QStringLiteral("Initialized new Library with %1 songs (testing mode)").arg(testingSongs.size()));
    return library;
}

void Library::seedTestingSongs(const SongList& songs)
{
    try {
        // Seeded before it is installed: from then on only the database queue writes.
        auto database = std::make_shared<LibraryDatabase>(*context_->configuration().location);
        if (!songs.empty())
            database->writes().saveSongs(songs, false);
        database->maintenance().setMetaValue(QStringLiteral("testing-mode-seed"), QStringLiteral("archive_imported_v1"));
        context_->installDatabase(database);
    } catch (const std::exception& error) {
        context_->warningLog(QStringLiteral("Testing library seed failed: ") + QString::fromUtf8(error.what()));
    }
}

void Library::commonInit()
{
    // Heard on the writer's thread: what a setting changes is noted and requested, never waited for.
    // Connected before the database queue's first job, which may write settings itself.
    QObject::connect(
        &VeskKitCore::DefaultsEvents::shared(), &VeskKitCore::DefaultsEvents::changed, &settingsFollowing_,
        [weak = weak_from_this()](const VeskKitCore::Defaults::Key& key) {
            if (auto library = weak.lock())
                library->changes_.preferencesChanged(key);
        },
        Qt::DirectConnection);
    // Opening may migrate a large file: it runs on the database queue, and the opening announces a
    // full refresh so that screens that found no database read again.
    context_->enqueueOnDatabaseQueue([this] {
        const bool wasOpen = context_->openedDatabase() != nullptr;
        if (!context_->openDatabase() || wasOpen)
            return;
        changes_.noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
        // The search's saved copy is mapped beside the rest of the opening, so that the first
        // keystroke after it scans memory rather than waiting for the mapping.
        if (!context_->isInTestingMode())
            search_.loadSavedCopyInBackground();
    });
    const auto& factories = neighbourFactories_;
    LibraryNeighbours neighbours = context_->neighbours();
    neighbours.systemLibraryUpdater = makeNeighbour<SystemLibraryUpdating>(
        factories.systemLibraryUpdater, std::make_shared<UnavailableSystemLibrary>(), *this);
    neighbours.updateHelper = makeNeighbour<LibraryUpdateHelping>(
        factories.updateHelper, std::make_shared<DetachedUpdateHelper>(), *this, *neighbours.systemLibraryUpdater);
    neighbours.updateHelper->setFinalContainerReady([weak = weak_from_this()](const LibraryUpdateContainer& container) {
        withLiving(weak, [&](Library& library) {
            library.updateOperations_.add(
                [weak, container] { withLiving(weak, [&](Library& living) { living.updates_.converge(container); }); });
        });
    });
    neighbours.listManager = makeNeighbour<LibraryListManaging>(
        factories.listManager, std::make_shared<DetachedListManager>(context_->events()), *this, *neighbours.systemLibraryUpdater);
    context_->setNeighbours(neighbours);

    neighbours.listManager->buildLists();

    context_->enqueueOnDatabaseQueue([this] { runStartupLoad(); });
    updates_.setNeedsUpdate();
    followChanges();
    neighbours.updateHelper->startMonitoringIfEnabled();
    context_->flags.didFinishCommonInit.store(true);
}

void Library::followChanges()
{
    using Work = LibraryDeferredWork::Work;
    const auto perform = [&](Work work, void (*handler)(Library&)) {
        context_->deferred().perform(work, [weak = weak_from_this(), handler] {
            if (auto library = weak.lock())
                handler(*library);
        });
    };
    perform(Work::update, [](Library& library) { library.updates_.updateLibraryIfNeeded(); });
    perform(Work::convergence, [](Library& library) { library.changes_.convergeWithCurrentSongs(); });
    perform(Work::save, [](Library& library) { library.saveLibraryIfNeeded(); });
    perform(Work::utilityLists, [](Library& library) { library.playlists_.updateUtilityLists(); });
}

// MARK: Start-up load

void Library::runStartupLoad()
{
    const auto step = [this](const char* name, const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& error) {
            context_->warningLog(QStringLiteral("Start-up %1 failed: %2").arg(QString::fromUtf8(name), QString::fromUtf8(error.what())));
        }
    };
    step("snapshot import", [this] { mirror_.importFallbackSnapshotIfNeeded(); });
    step("sidecar removal", [this] { mirror_.removeLegacySidecars(); });
    scheduleUserPlaylistsRetry();
}

// Reads the stored user playlists and installs them on the main queue. A failed read leaves the
// playlists unloaded, so no save can replace the stored playlists with an empty or partial list; the
// read is tried again a few times.
void Library::scheduleUserPlaylistsRetry()
{
    const int attempt = ++userPlaylistLoadAttempts_;
    try {
        PlaylistList playlists = mirror_.fetchUserPlaylists();
        VeskKitCore::onMainQueue([weak = weak_from_this(), playlists = std::move(playlists)] {
            if (auto library = weak.lock())
                library->installUserPlaylists(playlists);
        });
        return;
    } catch (const std::exception& error) {
        context_->warningLog(QStringLiteral("Library: loading user playlists failed: ") + QString::fromUtf8(error.what()));
    }
    VeskKitCore::onMainQueue([weak = weak_from_this(), attempt] {
        auto library = weak.lock();
        if (!library)
            return;
        if (attempt == 1) {
            library->finishLoading();
            library->afterFirstLoad();
        }
        if (attempt < userPlaylistsMaximumAttempts)
            VeskKitCore::delay(userPlaylistsRetrySeconds, [weak] {
                if (auto library = weak.lock())
                    library->context_->enqueueOnDatabaseQueue([raw = library.get()] { raw->scheduleUserPlaylistsRetry(); });
            });
    });
}

void Library::installUserPlaylists(const PlaylistList& playlists)
{
    const auto manager = context_->listManager();
    if (!playlists.empty() && manager->playlists().user.empty()) {
        manager->setUserPlaylists(playlists);
        context_->debugLog(QStringLiteral("Library: Loaded %1 user playlists from DB").arg(playlists.size()));
        manager->notifyPlaylistsUpdated(false);
    }
    const bool firstAttempt = userPlaylistLoadAttempts_.load() == 1;
    context_->setUserPlaylistsLoaded(true);
    finishLoading();
    if (firstAttempt) {
        afterFirstLoad();
    }
}

void Library::whenLoaded(std::function<void()> loaded)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!loaded_) {
        loadedWaiters_.push_back(std::move(loaded));
        return;
    }
    VeskKitCore::onMainQueue([weak = weak_from_this(), loaded = std::move(loaded)] {
        if (weak.lock())
            loaded();
    });
}

void Library::finishLoading()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (loaded_)
        return;
    loaded_ = true;
    for (const auto& loaded : std::exchange(loadedWaiters_, {}))
        loaded();
    // What follows passes over every song: it waits, beside a launch import, until the import ends.
    context_->launchWork().afterHolds(context_->whileAlive([this] { startLaunchPasses(); }));
}

void Library::startLaunchPasses()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The first keystroke of a search, and the first after a change, find the search prepared. Its
    // preparation reads every song, so it starts once the library is usable, behind the first screen;
    // until it is done a search asks the database, or prepares the search itself.
    if (!context_->isInTestingMode()) {
        search_.prepareAfterEveryChange();
        search_.prepareAfterLaunch();
    }
    // So do the smart lists' first answers (Liked Songs sorts every liked song) and the one-shot tasks.
    changes_.updateDynamicLists();
    launchTasks_.start();
    // The file's every page is read once the library is usable; a file found damaged then is set aside
    // and the library starts again beside it, as when the opening finds it damaged.
    // What an upgrade of a large file left for later (counts, sort keys, indexes) comes last, once the
    // file is found sound: its many writes would change a damaged file before it is set aside.
    context_->enqueueOnDatabaseQueue([this] {
        context_->checkFileInBackground(
            [this] {
                if (context_->openDatabase())
                    changes_.noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
            });
    });
}

void Library::afterFirstLoad()
{
    TOLVA_ASSERT_MAIN_THREAD();
    changes_.noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
    // The search's saved copy, mapped at the opening, is brought up to this announcement (or mapped now
    // if the opening came before any copy) before a launch import's first write makes it stale, so
    // that the search prepared after the import patches it with the songs the import named instead of
    // reading every song again.
    if (!context_->isInTestingMode())
        search_.loadSavedCopyInBackground();
    context_->launchWork().afterHolds(context_->whileAlive(
        [this] { context_->enqueueOnDatabaseQueue([this] { runLaunchValidation(); }); }));
}

LaunchWorkHold::Hold Library::holdLaunchWork()
{
    TOLVA_ASSERT_MAIN_THREAD();
    return context_->launchWork().hold();
}

void Library::runLaunchValidation()
{
    if (VeskKitCore::Defaults::boolFor(didSeedMockLibraryKey()))
        return;
    const auto validation = context_->neighbours().validation;
    const LibraryValidating::Result result = validation->validate(*this);
    if (result.outcome == LibraryValidating::Outcome::suspicious || result.outcome == LibraryValidating::Outcome::critical)
        context_->events().recoveryNeeded(result.discrepancies);
}

// MARK: Saving

void Library::saveLibraryIfNeeded()
{
    if (!context_->takeNeedsSave())
        return;
    {
        std::lock_guard lock(savedMutex_);
        lastSaved_ = VeskKitCore::Clock::current().now();
    }
    context_->neighbours().validation->updateExpectations(*this);
}

QDateTime Library::lastSaved() const
{
    std::lock_guard lock(savedMutex_);
    return lastSaved_;
}

// MARK: Accessors

bool Library::isSystemLibraryConnected() const
{
    if (VeskKitCore::Defaults::boolFor(disconnectedFromSystemLibraryKey()))
        return false;
    const auto updater = context_->neighbours().systemLibraryUpdater;
    return updater && updater->isAuthorized();
}

bool Library::runsOnOwnQueue() const
{
    return context_->databaseQueue().isCurrent() || updateOperations_.isCurrent() || search_.isPreparing();
}

void Library::setQueue(std::shared_ptr<PlayQueueing> queue)
{
    if (!queue)
        return;
    LibraryNeighbours updated = context_->neighbours();
    updated.queue = std::move(queue);
    context_->setNeighbours(std::move(updated));
}

} // namespace Tolva
