/*
 * Runs the restore as a state machine on the main queue: screens and devices are given callbacks
 * wrapped by later(), and each callback moves the flow to its next state or ends it. Requests are
 * numbered by one shared counter. Taking a token makes it the only one awaited, and claiming it
 * uses it up, so of an answer, its time-out and a newer request just the first to act counts. The
 * usual path is picker, trust if needed, permission, snapshot, setup, optional user state, then
 * the run. Ended is final: nothing leads out of it.
 */
#include "Tolva/Sync/RestoreFlowCoordinator.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva {

using Multipeer::Peer;
using Multipeer::Status;

std::shared_ptr<RestoreFlowCoordinator> RestoreFlowCoordinator::make(std::shared_ptr<RestoreFlowDevices> devices,
                                                                     std::shared_ptr<RestoreFlowScreens> screens)
{
    // The constructor is private, so std::make_shared cannot reach it. The flow must be owned by a
    // shared_ptr, because later() relies on weak_from_this().
    return std::shared_ptr<RestoreFlowCoordinator>(new RestoreFlowCoordinator(std::move(devices), std::move(screens)));
}

RestoreFlowCoordinator::RestoreFlowCoordinator(std::shared_ptr<RestoreFlowDevices> devices,
                                               std::shared_ptr<RestoreFlowScreens> screens)
    : devices_(std::move(devices)), screens_(std::move(screens))
{ }

template <typename Work> auto RestoreFlowCoordinator::later(Work work)
{
    // Completions may come on any thread: the flow's state is read only on the main queue.
    return [weak = weak_from_this(), work = std::move(work)](auto&&... arguments) {
        // The arguments are copied into the queued call, since references handed to the callback
        // may be gone by the time it runs.
        VeskKitCore::onMainQueue([weak, work, arguments...] {
            // The state is checked when the work runs, not when it was queued, so an answer
            // already in the queue when the flow ends is dropped. The lock also keeps the flow
            // alive throughout the work.
            const auto self = weak.lock();
            if (self && self->state_ != State::ended)
                work(*self, arguments...);
        });
    };
}

void RestoreFlowCoordinator::start()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (state_ != State::idle)
        return;
    state_ = State::choosing;
    // The screens call back on the main thread already; the hop keeps a screen's call from ending the
    // flow while that screen is still inside its own handler.
    screens_->showPicker({later([](RestoreFlowCoordinator& self, const Peer& peer) { self.didSelectPeer(peer); }),
                          later([](RestoreFlowCoordinator& self) { self.didSelectFolder(); }),
                          later([](RestoreFlowCoordinator& self) { self.screenClosed(); })});
}

void RestoreFlowCoordinator::end()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (state_ == State::ended)
        return;
    // Set before the callback runs, so a call to end() from inside it returns at once.
    state_ = State::ended;
    ++pendingToken_;
    // Moved to a local first, so the function stays intact while it runs even if it assigns a new
    // onEnded.
    if (const std::function<void()> ended = std::move(onEnded))
        ended();
}

void RestoreFlowCoordinator::didSelectPeer(const Peer& peer)
{
    // Only while the picker is what the user works in.
    if (state_ != State::choosing && state_ != State::confirming && state_ != State::asking
        && state_ != State::fetching)
        return;
    // Another device may be picked while one is still being asked. If the first request took token
    // 1, the second pick takes 2, and the first device's answer, still carrying 1, fails its
    // claim.
    peer_ = peer;
    const Status status = devices_->status(peer);
    if (status == Status::paired || status == Status::trusted)
        return askPermission(takeToken(Screen::picker));
    // A device not trusted yet: its code is compared first, and allowing trusts it for good.
    const QString code = devices_->pairingCode(peer);
    if (code.isEmpty())
        return fail(RestoreAlert::failed, Screen::picker);
    state_ = State::confirming;
    // An earlier pick may have left the picker waiting; now it is the user who has to act.
    setWaiting(Screen::picker, false);
    // No time-out here: the user may take as long as needed to compare the digits.
    const int token = takeToken(std::nullopt);
    screens_->confirmTrust(peer, code, later([token](RestoreFlowCoordinator& self, bool allowed) {
                               if (!self.claim(token))
                                   return;
                               if (!allowed) {
                                   // Saying no does not end the flow; the picker is usable again
                                   // for another choice.
                                   self.state_ = State::choosing;
                                   return;
                               }
                               // `peer_` is still the device that was confirmed: a newer pick
                               // would have taken a new token and made the claim above fail.
                               self.devices_->trust(*self.peer_);
                               self.askPermission(self.takeToken(Screen::picker));
                           }));
}

void RestoreFlowCoordinator::askPermission(int token)
{
    state_ = State::asking;
    setWaiting(Screen::picker, true);
    qCDebug(Log::sync) << "Asking" << peer_->displayName << "to restore from it";
    devices_->requestRestore(*peer_, later([token](RestoreFlowCoordinator& self, bool granted) {
        self.permissionAnswered(token, granted);
    }));
}

void RestoreFlowCoordinator::permissionAnswered(int token, bool granted)
{
    if (!claim(token))
        return;
    // With the picker gone there is nowhere to go on from, so the flow ends without an alert,
    // whatever the answer was.
    if (!screens_->hasPicker())
        return end();
    if (!granted)
        return fail(RestoreAlert::declined, Screen::picker);
    requestSnapshot();
}

void RestoreFlowCoordinator::requestSnapshot()
{
    state_ = State::fetching;
    // The permission's token is used up, so the snapshot gets a new one and a full waiting time of
    // its own.
    const int token = takeToken(Screen::picker);
    devices_->requestSnapshot(
        *peer_, later([token](RestoreFlowCoordinator& self, std::shared_ptr<const PortableLibrary> snapshot) {
            self.snapshotAnswered(token, std::move(snapshot));
        }));
}

void RestoreFlowCoordinator::snapshotAnswered(int token, std::shared_ptr<const PortableLibrary> snapshot)
{
    if (!claim(token))
        return;
    // A library without songs has nothing to restore, whatever playlists it names.
    if (!snapshot || snapshot->isEmpty())
        return fail(RestoreAlert::failed, Screen::picker);
    // Kept for a restore that needs no user state, and to fall back on when the device refuses it.
    standard_ = snapshot;
    state_ = State::configuring;
    screens_->showSetup(
        std::move(snapshot),
        {later([](RestoreFlowCoordinator& self, const Sync::RestoreOptions& options) { self.beginRestore(options); }),
         later([](RestoreFlowCoordinator& self) { self.screenClosed(); })});
}

void RestoreFlowCoordinator::beginRestore(const Sync::RestoreOptions& options)
{
    // Elevating is allowed too: confirming again while likes or plays are awaited sends a new
    // request, and its token makes the earlier answer stale.
    if (state_ != State::configuring && state_ != State::elevating)
        return;
    if (!peer_ || !standard_)
        return end();
    // With neither wanted, the snapshot already here is enough and the device is not asked again.
    if (!options.includeFavorites && !options.includePlayHistory)
        return performRestore(standard_, options);
    state_ = State::elevating;
    setWaiting(Screen::setup, true);
    const int token = takeToken(Screen::setup);
    devices_->requestUserState(*peer_, {options.includeFavorites, options.includePlayHistory},
                               later([token, options](RestoreFlowCoordinator& self,
                                                      std::shared_ptr<const PortableLibrary> snapshot, bool declined) {
                                   self.userStateAnswered(token, options, std::move(snapshot), declined);
                               }));
}

void RestoreFlowCoordinator::userStateAnswered(int token, const Sync::RestoreOptions& options,
                                               std::shared_ptr<const PortableLibrary> snapshot, bool declined)
{
    if (!claim(token))
        return;
    setWaiting(Screen::setup, false);
    // A missing snapshot counts as a refusal even when `declined` is false. A time-out does not
    // come this way: it ends the flow through timedOut.
    if (snapshot && !declined)
        return performRestore(std::move(snapshot), options);
    // Both categories are cleared even if only one was asked for; the other options stay as
    // chosen. The restore starts once the user has acknowledged the alert.
    Sync::RestoreOptions without = options;
    without.includeFavorites = false;
    without.includePlayHistory = false;
    screens_->alert(RestoreAlert::userStateDeclined, deviceName(),
                    later([without](RestoreFlowCoordinator& self) { self.performRestore(self.standard_, without); }));
}

void RestoreFlowCoordinator::performRestore(std::shared_ptr<const PortableLibrary> snapshot,
                                            const Sync::RestoreOptions& options)
{
    if (!peer_ || !snapshot)
        return end();
    switch (devices_->restore(*peer_, std::move(snapshot), options)) {
    case RestoreFlowDevices::Started::started:
        // If closing the screen fires its closed handler, that call is queued, finds the flow
        // ended and does nothing.
        screens_->closeSetup();
        return end();
    case RestoreFlowDevices::Started::busy:
        // Nothing was started: the user may try again once the other run is over.
        state_ = State::configuring;
        return screens_->alert(RestoreAlert::busy, deviceName(), {});
    case RestoreFlowDevices::Started::refused:
        return fail(RestoreAlert::failed, Screen::setup);
    }
}

void RestoreFlowCoordinator::didSelectFolder()
{
    // By now the picker has made way for the setup screen, so a late folder choice must not break
    // off the restore.
    if (state_ == State::configuring || state_ == State::elevating)
        return;
    screens_->openFolderPicker();
    end();
}

void RestoreFlowCoordinator::screenClosed() { end(); }

int RestoreFlowCoordinator::takeToken(std::optional<Screen> timeoutFor)
{
    const int token = ++pendingToken_;
    // The timer is not cancelled when an answer comes; it still fires, but its token no longer
    // matches. Through later() it holds the flow only weakly.
    if (timeoutFor)
        VeskKitCore::delay(requestTimeoutSeconds, later([token, screen = *timeoutFor](RestoreFlowCoordinator& self) {
                               self.timedOut(token, screen);
                           }));
    return token;
}

bool RestoreFlowCoordinator::claim(int token)
{
    if (state_ == State::ended || token != pendingToken_)
        return false;
    // Moving the counter on makes a token good for one use: with 5 pending, the first claim of 5
    // succeeds and leaves 6, so a second claim of 5 fails. The next takeToken then hands out 7.
    ++pendingToken_;
    return true;
}

void RestoreFlowCoordinator::timedOut(int token, Screen screen)
{
    // Claiming here also shuts out an answer that comes after the time-out.
    if (!claim(token))
        return;
    qCInfo(Log::sync) << "Restore: no answer from" << deviceName() << "within" << requestTimeoutSeconds << "s";
    fail(RestoreAlert::failed, screen);
}

void RestoreFlowCoordinator::setWaiting(Screen screen, bool waiting)
{
    // A screen that is no longer there is not told; the call then does nothing.
    if (screen == Screen::picker && screens_->hasPicker())
        screens_->setPickerWaiting(waiting);
    else if (screen == Screen::setup && screens_->hasSetup())
        screens_->setSetupWaiting(waiting);
}

void RestoreFlowCoordinator::fail(RestoreAlert alert, Screen screen)
{
    // Waiting is cleared before the alert because the screen stays open after the flow has ended.
    setWaiting(screen, false);
    screens_->alert(alert, deviceName(), {});
    end();
}

QString RestoreFlowCoordinator::deviceName() const { return peer_ ? peer_->displayName : QString(); }

} // namespace Tolva
