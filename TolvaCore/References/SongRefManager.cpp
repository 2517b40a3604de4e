#include "TolvaCore/References/SongRefManager.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Foundation/LibraryAccess.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QFile>

namespace Tolva {

namespace {
SongPtr lookUp(const SongRefKey& key)
{
    return LibraryAccess::shared().indexedSong(key.songTitle, key.albumArtistName, key.albumTitle, key.trackNumber);
}
} // namespace

SongRefManager& SongRefManager::shared()
{
    // Lives for the whole process; never destroyed, so late background work cannot outlive it.
    static SongRefManager* const manager = [] {
        auto* created = new SongRefManager;
        created->removeLegacyArchive();
        return created;
    }();
    return *manager;
}

void SongRefManager::removeLegacyArchive() const
{
    // Older builds archived the map; it is never read again.
    try {
        const QString path = VeskKitCore::StorageManager::filePath(storageName());
        if (!QFile::exists(path))
            return;
        QFile file(path);
        if (file.remove())
            log(QStringLiteral("Deleted disk archive at ") + path, VeskKitCore::LogType::info);
        else
            log(QStringLiteral("Failed to delete disk archive: ") + file.errorString(), VeskKitCore::LogType::warning);
    } catch (const std::exception& error) {
        log(QStringLiteral("Failed to delete disk archive: ") + QString::fromUtf8(error.what()),
            VeskKitCore::LogType::warning);
    }
}

const QString& SongRefManager::cacheUpdated()
{
    static const QString name = QStringLiteral("RefManager cache has been updated.");
    return name;
}

VeskKitCore::ConcurrentQueue& SongRefManager::backgroundOperationQueue()
{
    static auto* const queue =
        new VeskKitCore::ConcurrentQueue(CoreLabels::queueLabel(QString::fromLatin1(CoreLabels::refManagerBackgroundOperations)));
    return *queue;
}

SongRefManager::SongRefManager()
    : debounce_(std::make_shared<Debounce>())
    , storageManager_(std::make_unique<VeskKitCore::StorageManager>(*this))
{
}

SongRefManager::~SongRefManager() = default;

SongRefPtr SongRefManager::ref(const SongPtr& song)
{
    return SongRef::make(song);
}

void SongRefManager::registerKey(const SongRefKey& key, const SongPtr& song)
{
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        registeredKeys_.insert(key);
        if (song) {
            auto& slot = mapCache_[key];
            changed = slot != song;
            slot = song;
        }
    }
    mapChanged(changed);
}

bool SongRefManager::store(const SongRefKey& key, const SongPtr& song)
{
    std::lock_guard lock(mutex_);
    auto& slot = mapCache_[key];
    const bool changed = slot != song;
    slot = song;
    return changed;
}

bool SongRefManager::remove(const SongRefKey& key)
{
    std::lock_guard lock(mutex_);
    return mapCache_.erase(key) > 0;
}

SongPtr SongRefManager::song(SongRef& ref)
{
    const SongRefKey key = ref.key();
    SongPtr found;
    {
        std::lock_guard lock(mutex_);
        if (const auto hit = mapCache_.find(key); hit != mapCache_.end())
            found = hit->second;
    }
    if (found) {
        ref.setSongIdentifier(found->identifier());
        return found;
    }

    found = lookUp(key);
    mapChanged(found ? store(key, found) : remove(key));
    if (!found)
        return nullptr;

    ref.setSongIdentifier(found->identifier());
    if (!key.trackNumber && found->albumTrackNumber() != 0) {
        ref.setTrackNumber(found->albumTrackNumber());
        const SongRefKey completed = ref.key();
        const bool removed = remove(key);
        const bool stored = store(completed, found);
        mapChanged(removed || stored);
    }
    return found;
}

SongRefManager::KeyList SongRefManager::beginRebuild()
{
    std::lock_guard lock(mutex_);
    KeyList keys;
    if (!registeredKeys_.empty()) {
        keys.assign(registeredKeys_.begin(), registeredKeys_.end());
    } else {
        keys.reserve(mapCache_.size());
        for (const auto& entry : mapCache_)
            keys.push_back(entry.first);
    }
    isRebuilding_ = true;
    mapCache_.clear();
    return keys;
}

void SongRefManager::rebuildMapCache(const KeyList& keys)
{
    SongMap found;
    for (const auto& key : keys) {
        if (SongPtr song = lookUp(key))
            found.emplace(key, std::move(song));
    }
    VeskKitCore::onMainQueue([this, found = std::move(found)] { finishRebuild(found); });
}

void SongRefManager::finishRebuild(const SongMap& found)
{
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, song] : found)
            mapCache_.insert_or_assign(key, song);
        registeredKeys_.clear();
        isRebuilding_ = false;
    }
    scheduleNotification();
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void SongRefManager::requestRebuild()
{
    KeyList keys = beginRebuild();
    backgroundOperationQueue().async([this, keys = std::move(keys)] { rebuildMapCache(keys); });
}

bool SongRefManager::isRebuilding() const
{
    std::lock_guard lock(mutex_);
    return isRebuilding_;
}

std::size_t SongRefManager::mappedKeyCount() const
{
    std::lock_guard lock(mutex_);
    return mapCache_.size();
}

std::size_t SongRefManager::registeredKeyCount() const
{
    std::lock_guard lock(mutex_);
    return registeredKeys_.size();
}

void SongRefManager::mapChanged(bool changed)
{
    if (changed && !isRebuilding())
        scheduleNotification();
}

void SongRefManager::scheduleNotification()
{
    // A burst of changes gives one notification, two seconds after the last of them.
    std::weak_ptr<Debounce> weak;
    {
        std::lock_guard lock(mutex_);
        weak = debounce_;
    }
    VeskKitCore::onMainQueue([weak] {
        const auto debounce = weak.lock();
        if (!debounce)
            return;
        const std::uint64_t token = ++debounce->latest;
        VeskKitCore::delay(cacheNotificationDelaySeconds, [weak, token] {
            const auto current = weak.lock();
            if (current && current->latest == token)
                VeskKitCore::NotificationCenter::defaultCenter().post(cacheUpdated());
        });
    });
}

void SongRefManager::resetForTesting()
{
    std::lock_guard lock(mutex_);
    registeredKeys_.clear();
    mapCache_.clear();
    isRebuilding_ = false;
    generation_.store(0);
    debounce_ = std::make_shared<Debounce>();
}

} // namespace Tolva
