/*
 * Keeps the sync profiles in a vector and mirrors them to one JSON file. A change edits the vector
 * under the lock, sets needsSave_ and calls changed(), which starts the debounce timer and emits
 * the event on the main queue. When the timer is still the latest, writePending runs on queue_ and
 * writes the whole list; saveNow takes the same path without the wait. needsSave_ decides whether
 * there is anything to write, and saveGeneration_ which timer counts.
 */
#include "TolvaCore/Sync/SyncProfileStorage.h"

#include "TolvaCore/Foundation/CoreLabels.h"

#include "TolvaKernel/KernelStorage.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace Tolva::Sync {

QString SyncProfileStorage::defaultPath()
{
    return KernelStorage::applicationSupportURL().toLocalFile() + QStringLiteral("/Tolva Sync Profiles");
}

std::shared_ptr<SyncProfileStorage> SyncProfileStorage::open(const QString& path,
                                                             std::shared_ptr<SyncProfileEvents> events)
{
    if (!events)
        events = std::make_shared<SyncProfileEvents>();
    // The constructor is private, so make_shared cannot reach it. The storage is loaded before it
    // is handed out, which is why load() touches profiles_ and needsSave_ without the lock.
    std::shared_ptr<SyncProfileStorage> storage(new SyncProfileStorage(path, std::move(events)));
    storage->load();
    return storage;
}

SyncProfileStorage::SyncProfileStorage(QString path, std::shared_ptr<SyncProfileEvents> events)
    : path_(std::move(path)), events_(std::move(events)), queue_(CoreLabels::queueLabel(QLatin1String(CoreLabels::syncProfileStorage)))
{
}

SyncProfileStorage::~SyncProfileStorage() = default;

void SyncProfileStorage::load()
{
    std::optional<QByteArray> bytes;
    try {
        bytes = VeskKitCore::AtomicFile::read(path_);
    } catch (const VeskKitCore::StorageError& error) {
        qCWarning(Log::sync) << "SyncProfileStorage: Failed to load:" << error.message();
    }
    if (!bytes)
        return;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    bool damaged = !document.isArray();
    if (damaged)
        qCWarning(Log::sync) << "SyncProfileStorage: Failed to load:" << parseError.errorString();
    // For a document that is not an array, array() is empty: the loop does nothing and damaged
    // stays true from above.
    for (const QJsonValue& element : document.array()) {
        try {
            if (!element.isObject())
                throw SyncProfileError(SyncProfileErrorCode::wrongType, QStringLiteral("A profile is not an object"));
            profiles_.push_back(SyncProfile::fromJson(element.toObject()));
        } catch (const SyncProfileError& error) {
            qCWarning(Log::sync) << "SyncProfileStorage: Skipped a profile:" << error.message();
            damaged = true;
        }
    }
    if (damaged) {
        // Kept for whoever wants what could not be read; what could is written anew.
        try {
            qCWarning(Log::sync) << "SyncProfileStorage: Moved the unreadable file to" << VeskKitCore::AtomicFile::moveAside(path_);
        } catch (const VeskKitCore::StorageError& error) {
            qCWarning(Log::sync) << "SyncProfileStorage:" << error.message();
        }
        // The flag starts no timer by itself: the profiles that did read are written with the next
        // change or by saveNow. With none left there is nothing to write.
        needsSave_ = !profiles_.empty();
    }
    qCInfo(Log::sync) << "SyncProfileStorage: Loaded" << profiles_.size() << "profiles";
}

std::optional<SyncProfile> SyncProfileStorage::profileFor(const QString& peerUUID) const
{
    std::shared_lock lock(mutex_);
    for (const SyncProfile& profile : profiles_)
        if (profile.peerUUID == peerUUID)
            return profile;
    return std::nullopt;
}

std::vector<SyncProfile> SyncProfileStorage::allProfiles() const
{
    std::shared_lock lock(mutex_);
    // The caller gets a copy, so it can go through the profiles after the lock is gone.
    return profiles_;
}

void SyncProfileStorage::update(const SyncProfile& profile)
{
    {
        std::unique_lock lock(mutex_);
        const auto stored = std::find_if(profiles_.begin(), profiles_.end(),
                                         [&](const SyncProfile& held) { return held.peerUUID == profile.peerUUID; });
        if (stored != profiles_.end())
            *stored = profile;
        else
            profiles_.push_back(profile);
        needsSave_ = true;
    }
    changed();
}

void SyncProfileStorage::removeProfile(const QString& peerUUID)
{
    {
        std::unique_lock lock(mutex_);
        std::erase_if(profiles_, [&](const SyncProfile& held) { return held.peerUUID == peerUUID; });
        needsSave_ = true;
    }
    changed();
}

void SyncProfileStorage::changed()
{
    // The timer first, then the event, both on the main queue.
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        const std::shared_ptr<SyncProfileStorage> storage = weak.lock();
        if (!storage)
            return;
        // A newer change makes older timers void. With changes at 0.0 s and 0.6 s the generations
        // are 1 and 2: the timer due at 1.0 s finds 2 and stops, the one due at 1.6 s writes both
        // changes. The weak pointers keep a waiting timer from holding the storage alive.
        const std::uint64_t generation = ++storage->saveGeneration_;
        VeskKitCore::delay(saveDebounceSeconds, [weak, generation] {
            const std::shared_ptr<SyncProfileStorage> living = weak.lock();
            if (!living || living->saveGeneration_ != generation)
                return;
            living->queue_.async([weak] {
                if (const std::shared_ptr<SyncProfileStorage> writer = weak.lock()) {
                    try {
                        writer->writePending();
                    } catch (const VeskKitCore::StorageError& error) {
                        qCWarning(Log::sync) << "SyncProfileStorage: Failed to save:" << error.message();
                    }
                }
            });
        });
        emit storage->events_->profilesChanged();
    });
}

void SyncProfileStorage::writePending()
{
    TOLVA_ASSERT_ON(queue_);
    QJsonArray list;
    {
        std::unique_lock lock(mutex_);
        if (!needsSave_)
            return;
        // Cleared together with taking the list, under one lock: a change made while the file is
        // being written sets the flag again and is not lost. The disk write itself runs outside
        // the lock, so readers do not wait for it.
        needsSave_ = false;
        for (const SyncProfile& profile : profiles_)
            list.append(profile.toJson());
    }
    try {
        VeskKitCore::AtomicFile::write(path_, QJsonDocument(list).toJson(QJsonDocument::Compact));
    } catch (const VeskKitCore::StorageError&) {
        // Still to be written: the next change, or the flush at quit, tries again.
        std::unique_lock lock(mutex_);
        needsSave_ = true;
        throw;
    }
    qCDebug(Log::sync) << "SyncProfileStorage: Saved" << list.size() << "profiles";
}

void SyncProfileStorage::saveNow()
{
    // Waiting on a serial queue from that same queue would never end.
    TOLVA_ASSERT_NOT_ON(queue_);
    // The generation belongs to the main thread, so it is raised there alone, which voids a
    // waiting timer. From another thread the timer still fires, but finds needsSave_ cleared once
    // this write has succeeded.
    if (VeskKitCore::isMainThread())
        ++saveGeneration_;
    queue_.sync([this] { writePending(); });
}

} // namespace Tolva::Sync
