#include "TolvaCore/Library/Context/LibraryContext.h"
#include "TolvaCore/Library/Tally/KeptTally.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/HeldLibraryAccess.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryHolder.h"
#include "TolvaCore/References/SongRefManager.h"
#include "TolvaKernel/Database/SQLiteFiles.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva {

namespace {
// The entity cache's warm sets: songs, albums, artists.
constexpr std::size_t songLimit = 1000;
constexpr std::size_t albumLimit = 500;
constexpr std::size_t artistLimit = 500;
constexpr double saveRequestDelaySeconds = 3.0;
} // namespace

LibraryContext::LibraryContext(LibraryConfiguration configuration)
    : configuration_(std::move(configuration)),
      databaseQueue_(std::make_unique<VeskKitCore::SerialQueue>(CoreLabels::queueLabel(CoreLabels::libraryDatabase))),
      entityCache_(std::make_unique<LibraryEntityCache>(songLimit, albumLimit, artistLimit)),
      keptTally_(KeptTally::make()),
      referencedLibrary_(std::make_shared<LibraryHolder>()),
      access_(std::make_shared<HeldLibraryAccess>(referencedLibrary_)),
      songRefs_(SongRefManager::make([access = access_](const SongRefKey& key) {
          return access->indexedSong(key.songTitle, key.albumArtistName, key.albumTitle, key.trackNumber);
      })),
      fileCheckQueue_(std::make_unique<VeskKitCore::SerialQueue>(CoreLabels::queueLabel(QStringLiteral(".library.fileCheck"))))
{
    logging_.setLoggingName(QStringLiteral("Library"));
}

LibraryContext::~LibraryContext()
{
    ending_.store(true);
    fileCheckQueue_.reset();
    // A deferred step under way reaches the queue through this member (to queue the next): it ends
    // before the member is cleared. What it queued then finds the context ending and touches nothing.
    databaseQueue_->drain();
    // Work already queued may still use the database; it runs before the queue goes.
    databaseQueue_.reset();
}

void LibraryContext::attach(std::weak_ptr<Library> library)
{
    referencedLibrary_->hold(library);
    weakLibrary_ = std::move(library);
}

std::shared_ptr<LibraryDatabase> LibraryContext::openedDatabase() const
{
    std::lock_guard lock(databaseMutex_);
    return database_;
}

std::shared_ptr<LibraryDatabase> LibraryContext::database() const
{
    if (isAwaitingRestoreRestart())
        return nullptr;
    if (auto open = openedDatabase())
        return open;
    // Opening may migrate a large file: the main thread gets none rather than wait for it.
    if (VeskKitCore::isMainThread() && !databaseQueue_->isCurrent())
        return nullptr;
    return databaseQueue_->sync([this] {
        const_cast<LibraryContext*>(this)->openDatabase();
        return isAwaitingRestoreRestart() ? nullptr : openedDatabase();
    });
}

bool LibraryContext::openDatabase()
{
    if (isAwaitingRestoreRestart())
        return false;
    if (openedDatabase())
        return true;
    TOLVA_ASSERT_ON(*databaseQueue_);
    if (!std::exchange(ranBeforeOpening_, true) && configuration_.beforeOpening)
        configuration_.beforeOpening();
    const LibraryDatabase::Location location =
        configuration_.location.value_or(LibraryDatabase::Location::onDisk(LibraryDatabase::defaultPath()));
    if (refusesFile_ || (!location.isInMemory() && !admitsFile(location.path())))
        return false;
    if (!location.isInMemory() && LibraryDatabase::hasPendingMigrations(location.path())) {
        // A migration rewrites the file in place: a copy of it as it was is kept first. The library
        // opens either way, as it would have without the copy; a failure is said.
        const auto backups = neighbours().backups;
        const auto backup = backups ? backups->backUpBeforeMigration(location.path())
                                    : LibraryBackingUp::Outcome{LibraryBackingUp::Outcome::Kind::failed, QStringLiteral("no backup service")};
        if (backup.kind == LibraryBackingUp::Outcome::Kind::failed)
            qCWarning(Log::library).noquote() << "The library file" << location.path()
                                              << "is migrated without a copy of it kept first:" << backup.detail;
    }
    try {
        auto database = std::make_shared<LibraryDatabase>(location);
        installDatabase(database);
        if (const auto backups = neighbours().backups; backups && openedDatabase() == database)
            backups->databaseOpened(*database);
        qCDebug(Log::library).noquote() << "Opened the library database"
                                        << (location.isInMemory() ? QStringLiteral(":memory:") : location.path());
        return openedDatabase() != nullptr;
    } catch (const std::exception& error) {
        qCWarning(Log::library).noquote() << "Could not open the library database" << location.path() << ":" << error.what();
        return false;
    }
}

bool LibraryContext::admitsFile(const QString& path)
{
    switch (SQLiteFiles::examine(path, SQLiteFiles::Examination::opening)) {
    case SQLiteFiles::FileHealth::missing:
        return true;
    case SQLiteFiles::FileHealth::sound:
        fileToCheck_ = path;
        return true;
    case SQLiteFiles::FileHealth::unavailable:
        // Locked or unreadable for now: nothing is decided about a file that may be sound.
        qCWarning(Log::library).noquote() << "The library database" << path << "cannot be read now";
        return false;
    case SQLiteFiles::FileHealth::damaged:
        break;
    }
    return keepDamagedFile(path);
}

bool LibraryContext::keepDamagedFile(const QString& path)
{
    // A damaged file is kept where nothing writes over it; the library starts again beside it and the
    // user is offered the snapshots.
    qCWarning(Log::library).noquote() << "The library database" << path << "is damaged";
    bool setAside = false;
    try {
        const QString kept = SQLiteFiles::setAside(path);
        qCWarning(Log::library).noquote() << "The damaged library database is kept as" << kept;
        setAside = true;
        // What the damaged file still holds is read now, before anything is made beside it.
        if (const auto backups = neighbours().backups)
            backups->libraryFileDamaged(kept);
    } catch (const std::exception& error) {
        qCWarning(Log::library).noquote() << error.what();
    }
    if (!damagedFileReported_.exchange(true))
        events_.fileUnreadable();
    return setAside;
}

void LibraryContext::checkFileInBackground(std::function<void()> afterSettingAside)
{
    TOLVA_ASSERT_ON(*databaseQueue_);
    const QString path = std::exchange(fileToCheck_, QString());
    if (path.isEmpty()) {
        doDeferredWork();
        return;
    }
    // Reading every page takes seconds in a large library: it runs beside the library's work, which
    // goes on meanwhile. The context outlives the check (its end stops and awaits it), and the
    // database queue, which it hands the deferred work.
    fileCheckQueue_->async([this, path, afterSettingAside = std::move(afterSettingAside)] {
        const auto health = SQLiteFiles::examine(path, SQLiteFiles::Examination::thorough, &ending_);
        if (health == SQLiteFiles::FileHealth::unavailable && !ending_.load())
            qCWarning(Log::library).noquote() << "The library database" << path << "could not be checked now";
        if (health != SQLiteFiles::FileHealth::damaged) {
            if (!ending_.load())
                queueDeferredStep();
            return;
        }
        enqueueOnDatabaseQueue([this, path, afterSettingAside] {
            if (setAsideOpenDatabase(path) && afterSettingAside)
                afterSettingAside();
        });
    });
}

bool LibraryContext::setAsideOpenDatabase(const QString& path)
{
    TOLVA_ASSERT_ON(*databaseQueue_);
    std::shared_ptr<LibraryDatabase> damaged;
    {
        std::lock_guard lock(databaseMutex_);
        if (!database_ || database_->location().path() != path)
            return false;
        damaged = std::move(database_);
    }
    try {
        damaged->abandon();
    } catch (const std::exception& error) {
        qCWarning(Log::library).noquote() << "The damaged library database did not close:" << error.what();
    }
    damaged.reset();
    refusesFile_ = !keepDamagedFile(path);
    return !refusesFile_;
}

void LibraryContext::doDeferredWork()
{
    // Queued steps still run while the context's end awaits the queue: then they touch nothing.
    if (ending_.load())
        return;
    TOLVA_ASSERT_ON(*databaseQueue_);
    const auto database = openedDatabase();
    if (!database)
        return;
    try {
        if (database->doNextDeferredWork(&ending_))
            queueDeferredStep();
        deferredWorkRetries_ = 0;
    } catch (const LibraryDatabaseError& error) {
        if (error.code() == LibraryDatabaseErrorCode::stopped) {
            qCDebug(Log::library) << "Work an upgrade of the library database left stops as the library ends";
            return;
        }
        // Another connection (a checkpoint, a backup's copy, another instance) held the file past the
        // busy timeout: the step rolled back whole, so it is tried again shortly instead of at the next
        // launch; until then stale sort keys and counts keep the search's saved copies from being used.
        if (error.code() == LibraryDatabaseErrorCode::busy && deferredWorkRetries_ < maxDeferredWorkRetries) {
            const double wait = deferredWorkRetryDelaySeconds * (1 << deferredWorkRetries_++);
            qCInfo(Log::library).noquote() << "Work an upgrade of the library database left waits" << wait
                                           << "s for the file:" << error.what();
            VeskKitCore::delay(wait, whileAlive([this] { queueDeferredStep(); }));
            return;
        }
        qCWarning(Log::library).noquote() << "Work an upgrade of the library database left could not be done:" << error.what();
    } catch (const std::exception& error) {
        qCWarning(Log::library).noquote() << "Work an upgrade of the library database left could not be done:" << error.what();
    }
}

void LibraryContext::queueDeferredStep()
{
    // The queue runs what it holds before it goes, which the context's end awaits: `this` outlives it.
    databaseQueue_->async([this] { doDeferredWork(); });
}

void LibraryContext::waitForFileCheck()
{
    TOLVA_ASSERT_NOT_ON(*databaseQueue_);
    // The check is handed to its queue from the database queue, and hands what follows it back there.
    databaseQueue_->drain();
    fileCheckQueue_->drain();
    databaseQueue_->drain();
}

void LibraryContext::installDatabase(std::shared_ptr<LibraryDatabase> database)
{
    // Every write of the library runs on its database queue, in the order submitted.
    if (database)
        database->dbQueue().confineWritesTo(databaseQueue_.get());
    std::lock_guard lock(databaseMutex_);
    if (!awaitingRestoreRestart_.load())
        database_ = std::move(database);
}

void LibraryContext::closeDatabaseForRestore()
{
    std::shared_ptr<LibraryDatabase> closing;
    {
        std::lock_guard lock(databaseMutex_);
        awaitingRestoreRestart_.store(true);
        closing = std::move(database_);
    }
    if (!closing || !closing->dbQueue().isOpen())
        return;
    try {
        closing->checkpoint();
    } catch (const std::exception& error) {
        // A disk that cannot take the log back into the file is no place to put another file: the
        // library keeps its open database and the restore is called off.
        warningLog(QStringLiteral("closeDatabaseForRestore: checkpoint failed: ") + QString::fromUtf8(error.what()));
        std::lock_guard lock(databaseMutex_);
        database_ = std::move(closing);
        awaitingRestoreRestart_.store(false);
        throw LibraryError::writeFailed(QStringLiteral("checkpoint before restore"), error);
    }
}

LibraryNeighbours LibraryContext::neighbours() const
{
    std::lock_guard lock(neighboursMutex_);
    return neighbours_;
}

void LibraryContext::setNeighbours(LibraryNeighbours neighbours)
{
    std::lock_guard lock(neighboursMutex_);
    neighbours_ = std::move(neighbours);
}

std::shared_ptr<LibraryListManaging> LibraryContext::listManager() const
{
    std::lock_guard lock(neighboursMutex_);
    return neighbours_.listManager;
}

std::shared_ptr<PlayQueueing> LibraryContext::queue() const
{
    std::lock_guard lock(neighboursMutex_);
    return neighbours_.queue;
}

std::shared_ptr<LibraryUpdateObserving> LibraryContext::updateObserver() const
{
    std::lock_guard lock(observerMutex_);
    return updateObserver_.lock();
}

void LibraryContext::setUpdateObserver(const std::weak_ptr<LibraryUpdateObserving>& observer)
{
    std::lock_guard lock(observerMutex_);
    updateObserver_ = observer;
}

void LibraryContext::setNeedsSave()
{
    noteChangesStored();
    if (isInTestingMode() || needsSave_.exchange(true))
        return;
    VeskKitCore::delay(saveRequestDelaySeconds, whileAlive([this] { deferred_.request(LibraryDeferredWork::Work::save); }));
}

void LibraryContext::noteChangesStored()
{
    if (changesNoted_.exchange(true))
        return;
    enqueueOnDatabaseQueue([this] {
        changesNoted_.store(false);
        const auto backups = neighbours().backups;
        if (const auto database = openedDatabase(); database && backups)
            backups->changesStored(*database);
    });
}

bool LibraryContext::userPlaylistsLoaded() const
{
    std::lock_guard lock(userPlaylistsLoadedMutex_);
    return userPlaylistsLoaded_;
}

void LibraryContext::setUserPlaylistsLoaded(bool loaded)
{
    std::lock_guard lock(userPlaylistsLoadedMutex_);
    userPlaylistsLoaded_ = loaded;
}

void LibraryContext::enqueueOnDatabaseQueue(std::function<void()> work) const
{
    databaseQueue_->async(whileAlive(std::move(work)));
}

std::shared_ptr<LibraryDatabase> LibraryContext::requireDatabase(const char* operation) const
{
    auto database = isAwaitingRestoreRestart() ? nullptr : this->database();
    if (!database)
        throw LibraryError::databaseUnavailable(QString::fromUtf8(operation));
    return database;
}

void LibraryContext::debugLog(const QString& line) const
{
    logging_.log(line, VeskKitCore::LogType::debug);
}

void LibraryContext::warningLog(const QString& line) const
{
    qCWarning(Log::library).noquote() << line;
    logging_.log(line, VeskKitCore::LogType::error);
}

} // namespace Tolva
