#pragma once

#include "TolvaCore/Library/Export/PortableLibrary.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaCore/Sync/PeerFrames.h"
#include "TolvaCore/Sync/RestoreStateApplier.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

// The device a restore comes from, as the nearby link reaches it. Called on the main thread; completions
// may come on any thread, each once (a device that goes completes them as refused or empty).
class RestoreFlowDevices {
public:
    using Granted = std::function<void(bool granted)>;
    using Snapshot = std::function<void(std::shared_ptr<const PortableLibrary>)>;
    using UserState = std::function<void(std::shared_ptr<const PortableLibrary>, bool declined)>;
    enum class Started { started, busy, refused };

    virtual ~RestoreFlowDevices() = default;
    virtual Multipeer::Status status(const Multipeer::Peer& peer) = 0;
    // The six digits both screens show for the device; empty when there are none.
    virtual QString pairingCode(const Multipeer::Peer& peer) = 0;
    // This device's user trusts the device from now on.
    virtual void trust(const Multipeer::Peer& peer) = 0;
    virtual void requestRestore(const Multipeer::Peer& peer, Granted done) = 0;
    virtual void requestSnapshot(const Multipeer::Peer& peer, Snapshot done) = 0;
    virtual void requestUserState(const Multipeer::Peer& peer, Sync::UserStateCategories categories,
                                  UserState done) = 0;
    // Starts the restore run itself; returns at once.
    virtual Started restore(const Multipeer::Peer& peer, std::shared_ptr<const PortableLibrary> snapshot,
                            const Sync::RestoreOptions& options) = 0;
};

enum class RestoreAlert {
    declined,          // the device refused, or went before answering
    failed,            // no usable snapshot, or no answer in time
    userStateDeclined, // restoring goes on without likes and plays
    busy,              // another run is under way: nothing was started
};

// What the restore flow shows. Main thread. A screen's handlers are called on the main thread and may
// outlive the flow: they hold it weakly and do nothing once it has ended.
class RestoreFlowScreens {
public:
    struct PickerHandlers {
        std::function<void(const Multipeer::Peer&)> selectPeer;
        std::function<void()> selectFolder;
        std::function<void()> closed; // by the user
    };
    struct SetupHandlers {
        std::function<void(const Sync::RestoreOptions&)> restore;
        std::function<void()> closed; // by the user
    };

    virtual ~RestoreFlowScreens() = default;
    virtual void showPicker(PickerHandlers handlers) = 0;
    virtual bool hasPicker() const = 0;
    virtual void setPickerWaiting(bool waiting) = 0;
    // Asks this device's user to compare the code and to trust the device for good; `answer` at most once.
    virtual void confirmTrust(const Multipeer::Peer& peer, const QString& code,
                              std::function<void(bool allowed)> answer) = 0;
    // The picker (when shown) makes way for the setup screen over the snapshot.
    virtual void showSetup(std::shared_ptr<const PortableLibrary> snapshot, SetupHandlers handlers) = 0;
    virtual bool hasSetup() const = 0;
    virtual void setSetupWaiting(bool waiting) = 0;
    virtual void closeSetup() = 0;
    // The picker (when shown) makes way for choosing a folder to import.
    virtual void openFolderPicker() = 0;
    virtual void alert(RestoreAlert alert, const QString& deviceName, std::function<void()> acknowledged) = 0;
};

// Restores this library from a device nearby: the user picks the device, confirms its code when it is not
// trusted yet (which trusts it from now on), the device is asked for permission and then for its library,
// the user chooses what to bring over, the device is asked for likes and plays when those are wanted, and
// the run starts. Every request to the device has 45 s; an answer after its time-out, or after a newer
// request took its place, is ignored. A failure ends the flow with an alert, except a refused user state,
// after which the restore goes on without it. Closing a screen ends the flow. Main thread (asserted);
// nothing here waits on the device.
class RestoreFlowCoordinator : public std::enable_shared_from_this<RestoreFlowCoordinator> {
public:
    static constexpr double requestTimeoutSeconds = 45.0;
    enum class State { idle, choosing, confirming, asking, fetching, configuring, elevating, ended };

    static std::shared_ptr<RestoreFlowCoordinator> make(std::shared_ptr<RestoreFlowDevices> devices,
                                                        std::shared_ptr<RestoreFlowScreens> screens);

    // Shows the picker. Once.
    void start();
    // Ends the flow; its screens stay but no longer start anything.
    void end();
    State state() const { return state_; }
    const std::optional<Multipeer::Peer>& peer() const { return peer_; }
    // Called once, when the flow ends.
    std::function<void()> onEnded;

private:
    RestoreFlowCoordinator(std::shared_ptr<RestoreFlowDevices> devices, std::shared_ptr<RestoreFlowScreens> screens);

    enum class Screen { picker, setup };
    void didSelectPeer(const Multipeer::Peer& peer);
    void didSelectFolder();
    void beginRestore(const Sync::RestoreOptions& options);
    void screenClosed();
    void askPermission(int token);
    void permissionAnswered(int token, bool granted);
    void requestSnapshot();
    void snapshotAnswered(int token, std::shared_ptr<const PortableLibrary> snapshot);
    void userStateAnswered(int token, const Sync::RestoreOptions& options,
                           std::shared_ptr<const PortableLibrary> snapshot, bool declined);
    void performRestore(std::shared_ptr<const PortableLibrary> snapshot, const Sync::RestoreOptions& options);
    // A new request: its time-out ends the flow for the screen named unless an answer came first.
    int takeToken(std::optional<Screen> timeoutFor);
    // An answer or a time-out: whether it is the one awaited (then nothing else is).
    bool claim(int token);
    void timedOut(int token, Screen screen);
    void setWaiting(Screen screen, bool waiting);
    void fail(RestoreAlert alert, Screen screen);
    QString deviceName() const;
    // Runs `work` on the main queue with the flow, while it lives and has not ended.
    template <typename Work> auto later(Work work);

    std::shared_ptr<RestoreFlowDevices> devices_;
    std::shared_ptr<RestoreFlowScreens> screens_;
    State state_ = State::idle;
    std::optional<Multipeer::Peer> peer_;
    std::shared_ptr<const PortableLibrary> standard_;
    int pendingToken_ = 0;
};

} // namespace Tolva
