#include "VeskKitCore/Storage/StorageManager.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace VeskKitCore {

namespace {

constexpr auto saveDelay = std::chrono::seconds(2);

// Every living manager, for flushAll(). Recursive, so that an owner's encode() may create or drop a
// manager of its own while a flush runs on the same thread.
struct Registry {
    std::recursive_mutex mutex;
    std::vector<StorageManager*> managers;
};

Registry& registry()
{
    static Registry* shared = new Registry;
    return *shared;
}

QString checkedStorageName(const QString& storageName)
{
    if (storageName.isEmpty() || storageName == QLatin1String(".") || storageName == QLatin1String("..")
        || storageName.contains(QLatin1Char('/')) || storageName.contains(QChar(0)))
        throw StorageError(StorageErrorCode::folderUnavailable,
                           QStringLiteral("Not a plain file name for a store: \"%1\"").arg(storageName));
    return storageName;
}

} // namespace

StorageManager::StorageManager(Storable& object)
    : object_(object)
    , saveCall_([this] { saveDataIfNeeded(); }, CoalescedCall::When::whenIdle)
    , writer_(std::make_unique<SerialQueue>(QStringLiteral("tolva.storage.") + object.storageName()))
{
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.managers.push_back(this);
}

StorageManager::~StorageManager()
{
    saveCall_.end();
    {
        Registry& shared = registry();
        std::lock_guard lock(shared.mutex);
        shared.managers.erase(std::remove(shared.managers.begin(), shared.managers.end(), this), shared.managers.end());
    }
    writer_.reset(); // finishes the writes already started
}

void StorageManager::setNeedsSave()
{
    needsSave_.store(true);
    // One request per marked period: marks while a request is on its way add nothing. The request is
    // tracked apart from the mark so that a store left marked by a failed write still schedules one.
    if (requestPending_.exchange(true))
        return;
    saveCall_.requestAfter(saveDelay);
}

void StorageManager::saveDataIfNeeded()
{
    // Cleared before the mark is taken: a change that lands in between schedules a request of its own.
    requestPending_.store(false);
    if (!needsSave_.exchange(false))
        return;
    QByteArray bytes;
    try {
        bytes = encodeObject();
    } catch (const StorageError&) {
        return; // recorded and still marked
    }
    writer_->async([this, bytes = std::move(bytes)] {
        try {
            write(bytes);
        } catch (const StorageError&) {
            // recorded, reported and still marked: the next request or flushAll() retries
        }
    });
}

void StorageManager::saveNow()
{
    needsSave_.store(false);
    const QByteArray bytes = encodeObject();
    writer_->sync([this, &bytes] { write(bytes); });
}

void StorageManager::waitForWrites()
{
    writer_->drain();
}

std::optional<StorageError> StorageManager::lastSaveError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

QByteArray StorageManager::encodeObject()
{
    try {
        return object_.encode();
    } catch (const std::exception& error) {
        const StorageError failure(StorageErrorCode::writeFailed, QStringLiteral("Cannot encode %1: %2")
                                                                      .arg(object_.storageName(), QString::fromLocal8Bit(error.what())));
        recordFailure(failure);
        throw failure;
    }
}

void StorageManager::write(const QByteArray& bytes)
{
    try {
        AtomicFile::write(filePath(), bytes);
    } catch (const StorageError& error) {
        recordFailure(error);
        throw;
    }
    std::lock_guard lock(errorMutex_);
    lastError_.reset();
}

void StorageManager::recordFailure(const StorageError& error)
{
    needsSave_.store(true);
    {
        std::lock_guard lock(errorMutex_);
        lastError_ = error;
    }
    qCWarning(Log::kit).noquote() << QStringLiteral("StorageManager: Failed to save %1: %2").arg(object_.storageName(), error.message());
}

std::vector<StorageError> StorageManager::flushAll()
{
    std::vector<StorageError> failures;
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    for (StorageManager* manager : shared.managers) {
        try {
            if (manager->needsSave())
                manager->saveNow();
            else
                manager->waitForWrites();
        } catch (const StorageError& error) {
            failures.push_back(error);
        }
    }
    return failures;
}

QString StorageManager::folderPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw StorageError(StorageErrorCode::folderUnavailable, QStringLiteral("No application-support folder"));
    if (!QDir().mkpath(folder))
        throw StorageError(StorageErrorCode::folderUnavailable, QStringLiteral("Cannot create folder %1").arg(folder));
    return folder;
}

QString StorageManager::filePath(const QString& storageName)
{
    return QDir(folderPath()).filePath(checkedStorageName(storageName));
}

QUrl StorageManager::fileUrl(const QString& storageName)
{
    return QUrl::fromLocalFile(filePath(storageName));
}

QString StorageManager::documentsPath(const QString& storageName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        throw StorageError(StorageErrorCode::folderUnavailable, QStringLiteral("No documents folder"));
    return QDir(folder).filePath(checkedStorageName(storageName));
}

StorageManager::MoveOutcome StorageManager::moveFromDocuments(const QString& storageName)
{
    try {
        const QString oldPath = documentsPath(storageName);
        if (!QFile::exists(oldPath))
            return MoveOutcome::nothingToMove;
        // rename refuses to replace an existing file, so a newer store is never overwritten.
        if (QFile::rename(oldPath, filePath(storageName)))
            return MoveOutcome::moved;
    } catch (const StorageError&) {
        // no folder to move from or to: reported below like any failed move
    }
    qCWarning(Log::kit).noquote() << QStringLiteral("Failed to move file: ") + storageName + QLatin1Char('.');
    return MoveOutcome::failed;
}

bool StorageManager::purge(const QString& storageName)
{
    const QString path = filePath(storageName);
    return QFile::remove(path) || !QFile::exists(path);
}

StorageManager::LoadResult StorageManager::load(const QString& storageName,
                                                const std::function<bool(const QByteArray&)>& decode)
{
    const LoadResult result = AtomicFile::load(filePath(storageName), decode, AtomicFile::WhenUnreadable::fail);
    if (result.status == LoadResult::Status::movedAside)
        qCWarning(Log::kit).noquote() << QStringLiteral("StorageManager: Moved unreadable %1 to %2").arg(storageName, result.movedAsidePath);
    return result;
}

} // namespace VeskKitCore
