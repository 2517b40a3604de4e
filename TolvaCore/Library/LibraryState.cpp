/*
 * Opens the library's database on first use, hands it out, and takes it away for good when a
 * restore begins. Callers get a shared pointer copied under a mutex; when none is open yet, the
 * serial database queue does the opening. The restore flag and the handle change under that same
 * mutex, so an opening that overlaps a restore cannot bring a database back. Neighbours and the
 * playlists flag have their own mutexes.
 */
#include "TolvaCore/Library/LibraryState.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Library/QueueOwnerRelease.h"

namespace Tolva {

namespace {
// The entity cache's warm sets: songs, albums, artists.
constexpr std::size_t songLimit = 1000;
constexpr std::size_t albumLimit = 500;
constexpr std::size_t artistLimit = 500;
} // namespace

LibraryState::LibraryState()
    : LibraryState(LibraryConfiguration{})
{
}

LibraryState::LibraryState(LibraryConfiguration configuration)
    : configuration_(std::move(configuration)),
      databaseQueue_(std::make_unique<VeskKitCore::SerialQueue>(CoreLabels::queueLabel(CoreLabels::libraryDatabase))),
      entityCache_(std::make_unique<LibraryEntityCache>(songLimit, albumLimit, artistLimit))
{
    logging_.setLoggingName(QStringLiteral("Library"));
}

// The queue is declared before the database handle, so default destruction would drop the handle
// first. The explicit reset lets pending work finish while the other members still exist.
LibraryState::~LibraryState()
{
    // Work already queued may still use the database; it runs before the queue goes.
    databaseQueue_.reset();
}

// Must run before library() is used, which dereferences this pointer, and before work is enqueued,
// which copies the weak one.
void LibraryState::attach(Library* library, std::weak_ptr<Library> weak)
{
    library_ = library;
    weakLibrary_ = std::move(weak);
}

std::shared_ptr<LibraryDatabase> LibraryState::openedDatabase() const
{
    std::lock_guard lock(databaseMutex_);
    return database_;
}

std::shared_ptr<LibraryDatabase> LibraryState::database() const
{
    if (isAwaitingRestoreRestart())
        return nullptr;
    if (auto open = openedDatabase())
        return open;
    // Of two threads that both find nothing open, the second waits its turn on the queue, and
    // openDatabase then returns early because the first has installed one.
    return databaseQueue_->sync([this] {
        const_cast<LibraryState*>(this)->openDatabase();
        // Checked again because a restore may have begun during the opening.
        return isAwaitingRestoreRestart() ? nullptr : openedDatabase();
    });
}

void LibraryState::openDatabase()
{
    if (isAwaitingRestoreRestart() || openedDatabase())
        return;
    try {
        // The argument of value_or is evaluated even when a location is configured, so
        // defaultPath() runs either way.
        const LibraryDatabase::Location location =
            configuration_.location.value_or(LibraryDatabase::Location::onDisk(LibraryDatabase::defaultPath()));
        auto database = std::make_shared<LibraryDatabase>(location);
        installDatabase(std::move(database));
        debugLog(QStringLiteral("LibraryDatabase opened at ")
                 + (location.isInMemory() ? QStringLiteral(":memory:") : location.path().section(QLatin1Char('/'), -1)));
    } catch (const std::exception& error) {
        debugLog(QStringLiteral("LibraryDatabase open failed: ") + QString::fromUtf8(error.what()));
    }
}

void LibraryState::installDatabase(std::shared_ptr<LibraryDatabase> database)
{
    // Testing the flag under the lock leaves two outcomes: the handle is stored before a restore
    // starts and is taken out by it, or it comes later and is dropped here.
    std::lock_guard lock(databaseMutex_);
    if (!awaitingRestoreRestart_.load())
        database_ = std::move(database);
}

void LibraryState::closeDatabaseForRestore()
{
    // Moved out under the lock but checkpointed after it, so that readers of the handle do not
    // wait for the checkpoint. A library that never opened its database, or a second call, has
    // nothing to close, yet the flag stays set and blocks later openings.
    std::shared_ptr<LibraryDatabase> closing;
    {
        std::lock_guard lock(databaseMutex_);
        awaitingRestoreRestart_.store(true);
        closing = std::move(database_);
    }
    if (!closing)
        return;
    try {
        closing->checkpoint();
    } catch (const std::exception& error) {
        debugLog(QStringLiteral("closeDatabaseForRestore: close() failed: ") + QString::fromUtf8(error.what()));
        // The file is about to be replaced: no connection may stay open on it either way.
        closing->close();
    }
}

LibraryNeighbours LibraryState::neighbours() const
{
    std::lock_guard lock(neighboursMutex_);
    return neighbours_;
}

void LibraryState::setNeighbours(LibraryNeighbours neighbours)
{
    std::lock_guard lock(neighboursMutex_);
    neighbours_ = std::move(neighbours);
}

bool LibraryState::userPlaylistsLoaded() const
{
    std::lock_guard lock(userPlaylistsLoadedMutex_);
    return userPlaylistsLoaded_;
}

void LibraryState::setUserPlaylistsLoaded(bool loaded)
{
    std::lock_guard lock(userPlaylistsLoadedMutex_);
    userPlaylistsLoaded_ = loaded;
}

void LibraryState::enqueueOnDatabaseQueue(std::function<void(Library&)> work) const
{
    // Captures the weak pointer, so queued work does not keep the library alive.
    databaseQueue_->async([weak = weakLibrary_, work = std::move(work)] { withLiving(weak, work); });
}

std::shared_ptr<LibraryDatabase> LibraryState::requireDatabase(const char* operation) const
{
    // An awaited restore and a failed opening both end in the same databaseUnavailable error.
    auto database = isAwaitingRestoreRestart() ? nullptr : this->database();
    if (!database)
        throw LibraryError::databaseUnavailable(QString::fromUtf8(operation));
    return database;
}

void LibraryState::debugLog(const QString& line) const
{
    logging_.log(line, VeskKitCore::LogType::debug);
}

} // namespace Tolva
