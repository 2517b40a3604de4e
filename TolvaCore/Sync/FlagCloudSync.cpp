/*
 * Carries song flags between the library and a shared key-value store. Store changes, library
 * changes and flag edits end in scheduleSync on the main thread, which raises generation_ and,
 * once things are quiet, queues a pass on the serial queue. A pass reads the library rows once,
 * merges the other devices' payloads against them, hands the winners to the main queue, then
 * publishes this device's own flags from the same rows. The number a pass carries is compared with
 * generation_ to turn away passes that were overtaken or stopped.
 */
#include "TolvaCore/Sync/FlagCloudSync.h"

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Sync/FolderKeyValueStore.h"

#include "TolvaKernel/Sync/CompressedData.h"
#include "TolvaKernel/Sync/SyncJson.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva::Sync {

namespace {

// Names this device's key and picks out the other devices' keys; push also cuts it off again by
// length to get the identifier back.
const QString keyPrefix = QStringLiteral("flags.");

} // namespace

FlagCloudSync::FlagCloudSync(FolderKeyValueStore& store, std::shared_ptr<FlagMirrorLibrary> library,
                             std::function<QString()> deviceID, QObject* parent)
    : QObject(parent)
    , store_(store)
    , library_(std::move(library))
    , deviceID_(std::move(deviceID))
    , queue_(CoreLabels::queueLabel(QLatin1String(CoreLabels::flagCloudSync)))
{
}

FlagCloudSync::~FlagCloudSync() = default;

void FlagCloudSync::start()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (started_)
        return;
    // Read once per start. The key made from it is kept in startedKey_, so stop withdraws the key
    // that was published even if the function answers differently by then.
    const QString device = deviceID_ ? deviceID_() : QString();
    if (device.isEmpty() || !FolderKeyValueStore::isValidKey(keyPrefix + device))
        return;
    started_ = true;
    startedKey_ = keyPrefix + device;
    storeChanges_ = connect(&store_, &FolderKeyValueStore::changedExternally, this,
                            [this](FolderKeyValueStore::ChangeReason reason, const QStringList&) {
                                // Another folder: publish there even what did not change.
                                if (reason == FolderKeyValueStore::ChangeReason::accountChange)
                                    queue_.async([this] { lastPushed_.reset(); });
                                scheduleSync();
                            });
    // Without events the mirror still starts, but then follows the store alone.
    if (LibraryEvents* events = library_->libraryEvents()) {
        libraryUpdates_ = connect(events, &LibraryEvents::changed, this, &FlagCloudSync::scheduleSync);
        flagEdits_ = connect(events, &LibraryEvents::flagsEdited, this, &FlagCloudSync::scheduleSync);
    }
    // Queued ahead of any pass this start schedules, so the first one already finds lastPushed_
    // filled. If the read fails it stays empty and equals no payload.
    queue_.async([this, key = startedKey_] {
        // What this device published before, so an unchanged payload is not written again.
        try {
            const std::optional<QVariant> stored = store_.value(key);
            if (stored && stored->typeId() == QMetaType::QByteArray)
                lastPushed_ = stored->toByteArray();
        } catch (const KeyValueStoreError& error) {
            qCInfo(Log::sync) << "Flag mirror started without its folder:" << error.message();
        }
    });
    // The connection above must exist by now, so that what the rescan finds reaches this object.
    // The pass after it is scheduled even when the rescan finds nothing.
    store_.synchronize();
    scheduleSync();
}

void FlagCloudSync::stop()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!started_)
        return;
    started_ = false;
    disconnect(storeChanges_);
    disconnect(libraryUpdates_);
    disconnect(flagEdits_);
    // Turns away what is still waiting: a delay begun with generation 5 wakes to find 6 and
    // returns, and a queued pass does the same at the top of run.
    ++generation_;
    // Behind a pass already running, which may still write the key.
    queue_.async([this, key = startedKey_] {
        // If the old bytes were kept, a restart with unchanged flags would take them for published
        // and leave the withdrawn key missing.
        lastPushed_.reset();
        try {
            store_.remove(key);
        } catch (const KeyValueStoreError& error) {
            qCWarning(Log::sync) << "Could not withdraw this device's flags:" << error.message();
        }
        status_.store(Status::stopped);
    });
}

void FlagCloudSync::scheduleSync()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!started_)
        return;
    const std::uint64_t generation = ++generation_;
    // Every trigger starts its own delay and only the latest number survives: with triggers at 0 s
    // and 1.5 s, the first wakes at 2 s, sees a newer number and returns, and the second queues
    // the pass at 3.5 s. The QPointer covers an object destroyed during the wait.
    VeskKitCore::delay(debounceSeconds, [self = QPointer<FlagCloudSync>(this), generation, key = startedKey_] {
        if (!self || self->generation_.load() != generation)
            return;
        // The block holds a bare pointer, which relies on queue_ being the last member and
        // finishing its blocks before the others go.
        self->queue_.async([mirror = self.data(), generation, key] { mirror->run(generation, key); });
    });
}

void FlagCloudSync::runPass()
{
    TOLVA_ASSERT_OFF_MAIN_THREAD();
    const QString own = keyPrefix + (deviceID_ ? deviceID_() : QString());
    // The generation is read inside the block, after earlier passes have run, so this pass does
    // not depend on start having been called.
    queue_.sync([this, own] { run(generation_.load(), own); });
}

void FlagCloudSync::run(std::uint64_t generation, const QString& own)
{
    TOLVA_ASSERT_ON(queue_);
    if (generation_.load() != generation)
        return;
    std::optional<std::vector<FlagSyncRow>> rows;
    try {
        rows = library_->flagRows();
    } catch (const std::exception& error) {
        qCWarning(Log::sync) << "Flag sync library read failed:" << error.what();
        status_.store(Status::failed);
        return;
    }
    // An empty or absent library publishes nothing, so the payload already in the store stays as
    // it is.
    if (!rows || rows->empty())
        return;
    // Both steps use the rows read above, while the merged changes reach the library later. If
    // this device set a flag at 100 and another at 200, this pass still publishes the value of
    // 100, which loses everywhere; once restamped as the other's, the flag drops out of the next
    // payload.
    if (pull(*rows, own))
        push(*rows, own, generation);
}

std::vector<FlagSyncPayload> FlagCloudSync::readRemotePayloads(const QString& own)
{
    std::vector<FlagSyncPayload> payloads;
    const QVariantMap values = store_.snapshot();
    for (auto entry = values.begin(); entry != values.end(); ++entry) {
        if (!entry.key().startsWith(keyPrefix) || entry.key() == own || entry.value().typeId() != QMetaType::QByteArray)
            continue;
        // A payload that does not decompress or parse costs only that device's flags; the loop
        // goes on with the others. An unavailable folder is different: snapshot throws, and pull
        // ends the pass.
        const std::optional<QByteArray> json = CompressedData::zlibDecompress(entry.value().toByteArray());
        if (!json) {
            qCInfo(Log::sync) << "Ignoring unreadable flag payload at" << entry.key() << ": decompressionFailed";
            continue;
        }
        try {
            payloads.push_back(FlagSyncPayload::fromJson(*json));
        } catch (const SyncDecodingError& error) {
            qCInfo(Log::sync) << "Ignoring unreadable flag payload at" << entry.key() << ":" << error.message();
        }
    }
    return payloads;
}

bool FlagCloudSync::pull(const std::vector<FlagSyncRow>& rows, const QString& own)
{
    std::vector<FlagSyncPayload> payloads;
    try {
        payloads = readRemotePayloads(own);
    } catch (const KeyValueStoreError& error) {
        // Never taken for a store without payloads: nothing is merged or published.
        qCInfo(Log::sync) << "Flag mirror skipped its pass:" << error.message();
        status_.store(Status::unavailable);
        return false;
    }
    const std::vector<FlagSyncMerge::Change> changes = FlagSyncMerge::changes(FlagSyncMerge::mergeRemote(payloads), rows);
    if (changes.empty())
        return true;
    qCDebug(Log::sync) << "Applying" << changes.size() << "flag change(s) from the shared folder";
    // 450 changes go out as 0 to 199, 200 to 399 and 400 to 449, each a main-queue block of its
    // own, so other main-thread work can run in between.
    for (std::size_t first = 0; first < changes.size(); first += chunkSize) {
        std::vector<FlagSyncMerge::Change> chunk(changes.begin() + qsizetype(first),
                                                 changes.begin() + qsizetype(std::min(first + chunkSize, changes.size())));
        // The block holds the library and not this object, so it can outlive the mirror. Only the
        // changes applyChanges reports as made are restamped, and after the setters, whose stamps
        // would otherwise come last.
        VeskKitCore::onMainQueue([library = library_, chunk = std::move(chunk)] { library->restamp(library->applyChanges(chunk)); });
    }
    return true;
}

void FlagCloudSync::push(const std::vector<FlagSyncRow>& rows, const QString& own, std::uint64_t generation)
{
    const QString device = own.mid(keyPrefix.size());
    const FlagSyncPayload payload{FlagSyncPayload::currentVersion, device, FlagSyncMerge::localEntries(rows, device)};
    const std::optional<QByteArray> bytes = CompressedData::zlibCompress(payload.toJson());
    if (!bytes) {
        qCWarning(Log::sync) << "Flag push failed: compressionFailed";
        status_.store(Status::failed);
        return;
    }
    lastPayloadSize_ = bytes->size();
    // Works because localEntries sorts its result, so equal flags give equal bytes. An empty
    // lastPushed_ equals no payload and lets the write go ahead.
    if (lastPushed_ == bytes) {
        status_.store(Status::upToDate);
        return;
    }
    if (bytes->size() > payloadBudget) {
        qCWarning(Log::sync) << "Flag payload is" << bytes->size() << "bytes, over the" << payloadBudget
                             << "-byte budget — not published";
        status_.store(Status::overBudget);
        return;
    }
    // Stopped (or asked again) meanwhile: the key is withdrawn, or a newer pass publishes.
    if (generation_.load() != generation)
        return;
    try {
        store_.setValue(own, *bytes);
    } catch (const KeyValueStoreError& error) {
        qCWarning(Log::sync) << "Flag push failed:" << error.message();
        status_.store(error.code() == KeyValueStoreErrorCode::unavailable ? Status::unavailable : Status::failed);
        return;
    }
    // Set only after the write went through, so a failed one is tried again by the next pass.
    lastPushed_ = bytes;
    qCDebug(Log::sync) << "Pushed" << payload.entries.size() << "flag(s) to the shared folder (" << bytes->size() << "bytes)";
    status_.store(Status::upToDate);
}

} // namespace Tolva::Sync
