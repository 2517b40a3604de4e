/*
 * Reconciles settings on this device with a key-value store in both directions. A local write
 * reaches `localChange`, which adds its key to the stored pending set; that, and changes made to
 * the store from outside, lead to `scheduleReconcile`, whose delay folds a burst into one pass.
 * `reconcile` takes a single snapshot of the store and, for each allowed setting that differs,
 * pushes a pending local value or pulls the shared one. `applyingRemote_` tells writes made by a
 * pull from other local writes, and `generation_` makes outdated delayed passes do nothing.
 * Changes are recorded whether or not the mirror is started, but values move only after `start`.
 */
#include "TolvaCore/Sync/SettingsCloudSync.h"

#include "TolvaCore/Sync/FolderKeyValueStore.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QColor>
#include <QPointer>

#include <algorithm>

namespace Tolva::Sync {

namespace {

using VeskKitCore::Defaults;
using Kind = DefaultsKeyCatalogue::ValueKind;

const QString storePrefix = QStringLiteral("settings.");

bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return true;
    case QMetaType::ULongLong:
        // Keeps the later conversion to a signed 64-bit number from overflowing:
        // 9223372036854775807 is accepted, one more is not.
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}

bool isStringList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return false;
    // `toList` turns a string list into variants that hold strings, so one check serves both
    // types. An empty list passes.
    const QVariantList list = value.toList();
    return std::all_of(list.begin(), list.end(), [](const QVariant& item) { return item.typeId() == QMetaType::QString; });
}

} // namespace

SettingsCloudSync::SettingsCloudSync(FolderKeyValueStore& store, QObject* parent) : QObject(parent), store_(store)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A write on this thread is heard at once, so that one of its own (applying the store's) is known as
    // such; one on another thread, on this thread's turn.
    VeskKitCore::DefaultsEvents::followOnMainThread(this, [this](const Defaults::Key& key) { localChange(key); });
}

SettingsCloudSync::~SettingsCloudSync() = default;

std::vector<Defaults::Key> SettingsCloudSync::mirroredKeys()
{
    std::vector<Defaults::Key> keys = DefaultsKeyCatalogue::cloudMirroredKeys();
    std::erase(keys, DefaultsKey::enableMultipeer());
    return keys;
}

const Defaults::Key& SettingsCloudSync::pendingKey()
{
    static const Defaults::Key key(QStringLiteral("settingSync.pending"));
    return key;
}

QSet<QString> SettingsCloudSync::pending()
{
    QSet<QString> keys;
    // A missing array reads as an empty set, and items that are not strings are skipped.
    for (const QVariant& item : Defaults::arrayFor(pendingKey()).value_or(QVariantList()))
        if (item.typeId() == QMetaType::QString)
            keys.insert(item.toString());
    return keys;
}

void SettingsCloudSync::savePending(const QSet<QString>& keys)
{
    if (keys.isEmpty()) {
        Defaults::setArray(std::nullopt, pendingKey());
        return;
    }
    // A set has no fixed order; sorting makes equal sets store the same list.
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    Defaults::setArray(QVariantList(sorted.begin(), sorted.end()), pendingKey());
}

void SettingsCloudSync::start(const std::vector<Defaults::Key>& keys)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (started_ || keys.empty())
        return;
    // Keys the catalogue does not know are dropped here. If none is left, the mirror stays stopped
    // and a later `start` can try again.
    for (const Defaults::Key& key : keys)
        if (const DefaultsKeyCatalogue::Entry* entry = DefaultsKeyCatalogue::entryFor(key))
            allowlist_.push_back(*entry);
    if (allowlist_.empty())
        return;
    started_ = true;
    storeChanges_ = connect(&store_, &FolderKeyValueStore::changedExternally, this, [this] { scheduleReconcile(); });
    store_.synchronize();
    scheduleReconcile();
}

void SettingsCloudSync::stop()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!started_)
        return;
    started_ = false;
    // Makes a pass that is still waiting for its delay do nothing when it fires, even if the
    // mirror has been started again by then.
    ++generation_;
    allowlist_.clear();
    disconnect(storeChanges_);
    status_ = Status::stopped;
}

void SettingsCloudSync::localChange(const Defaults::Key& changed)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A pulled value is written through the same settings and is heard here at once. Without this
    // check it would become pending and be pushed back.
    if (applyingRemote_)
        return;
    // Checked against the full mirrored list rather than `allowlist_`, which is empty while
    // stopped, so changes made then are recorded too.
    const std::vector<Defaults::Key> mirrored = mirroredKeys();
    if (std::find(mirrored.begin(), mirrored.end(), changed) == mirrored.end())
        return;
    // The pending keys are written once the write that brought this one has ended.
    VeskKitCore::onMainQueue([self = QPointer<SettingsCloudSync>(this), key = changed.rawValue] {
        if (!self)
            return;
        // Read on this turn rather than when the change was heard, so keys added by changes queued
        // earlier are kept.
        QSet<QString> keys = pending();
        if (!keys.contains(key)) {
            keys.insert(key);
            savePending(keys);
        }
        self->scheduleReconcile();
    });
}

void SettingsCloudSync::scheduleReconcile()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!started_)
        return;
    // Each trigger outdates the one before: with triggers at 0 s and 0.6 s, the delay ending at
    // 1.0 s finds a newer generation and only the one at 1.6 s reconciles.
    const std::uint64_t generation = ++generation_;
    VeskKitCore::delay(debounceSeconds, [self = QPointer<SettingsCloudSync>(this), generation] {
        if (self && self->generation_ == generation)
            self->reconcile();
    });
}

std::optional<QVariant> SettingsCloudSync::localValue(const DefaultsKeyCatalogue::Entry& entry)
{
    const Defaults::Key& key = entry.key;
    // Absence is settled first because the boolean and integer reads below return plain values,
    // which could not tell an unset setting from one set to false or zero.
    if (!Defaults::hasValue(key))
        return std::nullopt;
    switch (entry.kind) {
    case Kind::boolean:
        return QVariant(Defaults::boolFor(key));
    case Kind::integer:
        return QVariant(qlonglong(Defaults::integerFor(key)));
    case Kind::optionalDouble:
        if (const auto value = Defaults::doubleFor(key))
            return QVariant(*value);
        return std::nullopt;
    case Kind::date:
        if (const auto value = Defaults::dateFor(key))
            return QVariant(*value);
        return std::nullopt;
    case Kind::color:
        if (const auto value = Defaults::colorFor(key))
            return QVariant(value->name(QColor::HexArgb));
        return std::nullopt;
    case Kind::dictionary:
        if (const auto value = Defaults::dictionaryFor(key)) {
            // Keys become plain strings here, and `applyRemote` wraps them as settings keys again.
            QVariantMap map;
            for (auto item = value->begin(); item != value->end(); ++item)
                map.insert(item.key().rawValue, item.value());
            return QVariant(map);
        }
        return std::nullopt;
    case Kind::stringArray:
        if (const auto value = Defaults::arrayFor(key))
            return QVariant(*value);
        return std::nullopt;
    // An entry inside a dictionary has no value of its own to mirror: none is read here, and
    // `applyRemote` refuses one.
    case Kind::dictionaryEntry:
        break;
    }
    return std::nullopt;
}

bool SettingsCloudSync::applyRemote(const DefaultsKeyCatalogue::Entry& entry, const QVariant& value)
{
    const Defaults::Key& key = entry.key;
    // Must cover each write below, since the change is reported while the setter is still running.
    applyingRemote_ = true;
    bool taken = true;
    switch (entry.kind) {
    case Kind::boolean:
        // The assignment in the condition is intended: the result of the type check decides the
        // write and is also what the method returns.
        if ((taken = value.typeId() == QMetaType::Bool))
            Defaults::setBool(value.toBool(), key);
        break;
    case Kind::integer:
        if ((taken = isInteger(value)))
            Defaults::setInteger(value.toLongLong(), key);
        break;
    case Kind::optionalDouble:
        // Whole numbers are accepted as well, so a stored 2 is taken as 2.0.
        if ((taken = value.typeId() == QMetaType::Double || isInteger(value)))
            Defaults::setDouble(value.toDouble(), key);
        break;
    case Kind::date:
        if ((taken = value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid()))
            Defaults::setDate(value.toDateTime(), key);
        break;
    case Kind::color:
        if ((taken = value.typeId() == QMetaType::QString && QColor::isValidColorName(value.toString())))
            Defaults::setColor(QColor::fromString(value.toString()), key);
        break;
    case Kind::dictionary:
        if ((taken = value.typeId() == QMetaType::QVariantMap)) {
            Defaults::Dictionary dictionary;
            const QVariantMap map = value.toMap();
            for (auto item = map.begin(); item != map.end(); ++item)
                dictionary.insert(Defaults::Key(item.key()), item.value());
            Defaults::setDictionary(dictionary, key);
        }
        break;
    case Kind::stringArray:
        if ((taken = isStringList(value)))
            Defaults::setArray(value.toList(), key);
        break;
    case Kind::dictionaryEntry:
        taken = false;
        break;
    }
    applyingRemote_ = false;
    if (!taken)
        qCWarning(Log::sync) << "Ignored a shared value of the wrong type for" << key.rawValue << ":" << value.typeName();
    return taken;
}

void SettingsCloudSync::reconcile()
{
    TOLVA_ASSERT_MAIN_THREAD();
    QVariantMap remote;
    try {
        remote = store_.snapshot();
    } catch (const KeyValueStoreError& error) {
        // Pending settings stay pending until the folder is back.
        qCInfo(Log::sync) << "Settings mirror skipped its pass:" << error.message();
        status_ = Status::unavailable;
        return;
    }
    // Working copy for the whole pass, written back once at the end. Local changes add their keys
    // on a later turn of the main queue, so that write does not overwrite them.
    QSet<QString> pendingKeys = pending();
    int pushed = 0;
    int pulled = 0;
    for (const DefaultsKeyCatalogue::Entry& entry : allowlist_) {
        const QString raw = entry.key.rawValue;
        const std::optional<QVariant> local = localValue(entry);
        const auto found = remote.constFind(storePrefix + raw);
        const std::optional<QVariant> shared = found != remote.constEnd() ? std::optional(*found) : std::nullopt;
        // Equal values need no transfer, even for a pending key: a setting changed and then
        // changed back is simply no longer pending. Two absent values count as equal.
        if (local == shared) {
            pendingKeys.remove(raw);
            continue;
        }
        // A pending local value wins over the store. With 3 here and 5 in the store, a pending
        // setting writes 3 to the store; one that is not pending becomes 5 here.
        if (pendingKeys.contains(raw) && local) {
            try {
                store_.setValue(storePrefix + raw, *local);
                ++pushed;
                pendingKeys.remove(raw);
            } catch (const KeyValueStoreError& error) {
                qCWarning(Log::sync) << "Could not share the setting" << raw << ":" << error.message();
                // A value the store can never hold is given up, or it would be retried at each
                // pass. After another error the key stays pending for a later pass.
                if (error.code() == KeyValueStoreErrorCode::unstorableValue)
                    pendingKeys.remove(raw);
            }
            continue;
        }
        if (shared) {
            // A value of the wrong type is not counted and leaves the local setting as it was.
            if (applyRemote(entry, *shared))
                ++pulled;
            continue;
        }
        // Reached when the store has no value and the local one is not pending: the local value
        // stays and is not pushed, since only a recorded change is shared.
        pendingKeys.remove(raw);
    }
    savePending(pendingKeys);
    if (pushed > 0 || pulled > 0)
        qCDebug(Log::sync) << "Settings sync: pushed" << pushed << ", pulled" << pulled;
    status_ = Status::upToDate;
}

} // namespace Tolva::Sync
