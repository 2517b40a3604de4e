#pragma once

#include "TolvaModel/Defaults/DefaultsKeyCatalogue.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QObject>
#include <QSet>

#include <optional>
#include <vector>

namespace Tolva::Sync {

class FolderKeyValueStore;

// Keeps the mirrored settings equal across the user's devices through the shared store, one key each,
// "settings." and the setting's raw key. A setting changed here is pending and pushed; one that differs
// from the store and is not pending is pulled, but only when the store's value has the type the
// catalogue gives the setting. The pending set survives relaunches ("settingSync.pending") and is kept
// while the mirror is stopped, so a setting changed meanwhile is pushed at the next start rather than
// replaced. Reconciles run 1 s after the last trigger.
//
// Main thread (asserted), like the settings it mirrors.
class SettingsCloudSync : public QObject {
    Q_OBJECT
public:
    static constexpr double debounceSeconds = 1.0;
    enum class SettingSyncAction { push, pull, none };
    enum class Status { stopped, upToDate, unavailable };
    Q_ENUM(Status)

    // Observes local changes from now on, started or not.
    explicit SettingsCloudSync(FolderKeyValueStore& store, QObject* parent = nullptr);
    ~SettingsCloudSync() override;

    // The catalogue's mirrored settings, without the switch for nearby devices: turning listening for
    // the network on is each machine's own decision.
    static std::vector<VeskKitCore::Defaults::Key> mirroredKeys();
    static const VeskKitCore::Defaults::Key& pendingKey(); // "settingSync.pending"

    // Does nothing when started already or given no keys.
    void start(const std::vector<VeskKitCore::Defaults::Key>& keys);
    void stop();
    bool isStarted() const { return started_; }
    Status status() const { return status_; }

    // The value as the store keeps it: a colour as its "#aarrggbb" name, numbers as 64-bit integers
    // or doubles. None when the setting is absent.
    static std::optional<QVariant> localValue(const DefaultsKeyCatalogue::Entry& entry);

    // The pending set as stored.
    static QSet<QString> pending();

private:
    void localChange(const VeskKitCore::Defaults::Key& changed);
    void scheduleReconcile();
    void reconcile();
    // False when the store's value is not of the setting's type: then it is not taken.
    bool applyRemote(const DefaultsKeyCatalogue::Entry& entry, const QVariant& value);
    static void savePending(const QSet<QString>& keys);

    FolderKeyValueStore& store_;
    std::vector<DefaultsKeyCatalogue::Entry> allowlist_;
    bool started_ = false;
    bool applyingRemote_ = false;
    std::uint64_t generation_ = 0;
    Status status_ = Status::stopped;
    QMetaObject::Connection storeChanges_;
};

} // namespace Tolva::Sync
