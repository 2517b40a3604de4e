// The restore flow without widgets, in virtual time: the code confirmation of a device not yet trusted,
// permission, snapshot, choices, user state, the run's start, and every way a device fails to answer.
#include "Tolva/Sync/RestoreFlowCoordinator.h"

#include "Support/VirtualTime.h"
#include "TolvaCore/Sync/SyncRunFakes.h"

#include <gtest/gtest.h>

namespace RestoreFlowCases {

using namespace Tolva;
using Multipeer::Peer;
using Multipeer::Status;
using Flow = RestoreFlowCoordinator;

// Plays the device side of the flow. Requests for permission, snapshot and user state just keep
// their callback, and the test answers by calling it, late, twice or not at all. `restore` is
// different: it returns the prepared `answer` at once.
class FakeDevices final : public RestoreFlowDevices {
public:
    Status status(const Peer& peer) override { return statuses.value(peer.fingerprint, Status::none); }
    QString pairingCode(const Peer&) override { return QStringLiteral("123456"); }
    void trust(const Peer& peer) override
    {
        trusted << peer.fingerprint;
        // Trusting changes the status too, so the flow sees a trusted device if it asks again.
        statuses.insert(peer.fingerprint, Status::trusted);
    }
    void requestRestore(const Peer& peer, Granted done) override
    {
        asked << peer.fingerprint;
        // A new request overwrites the callback of the one before. A test that wants to answer the
        // older request must copy its callback first.
        permission = std::move(done);
    }
    void requestSnapshot(const Peer&, Snapshot done) override { snapshot = std::move(done); }
    void requestUserState(const Peer&, Sync::UserStateCategories categories, UserState done) override
    {
        askedCategories = categories;
        userState = std::move(done);
    }
    Started restore(const Peer& peer, std::shared_ptr<const PortableLibrary> library,
                    const Sync::RestoreOptions& options) override
    {
        // Recorded whatever `answer` says, so an attempt turned away as busy counts here as well.
        restores.push_back({peer.fingerprint, std::move(library), options});
        return answer;
    }

    struct Restore {
        QString fingerprint;
        std::shared_ptr<const PortableLibrary> library;
        Sync::RestoreOptions options;
    };
    QHash<QString, Status> statuses;
    QStringList trusted;
    QStringList asked;
    Granted permission;
    Snapshot snapshot;
    UserState userState;
    // Empty means the device was never asked, which differs from being asked with both categories
    // off.
    std::optional<Sync::UserStateCategories> askedCategories;
    std::vector<Restore> restores;
    Started answer = Started::started;
};

// Plays the user's side. Each screen keeps the handlers it was given, and the test acts as the
// user by calling them. Handlers stay callable after their screen has gone, which lets a test
// check that an ended flow ignores them.
class FakeScreens final : public RestoreFlowScreens {
public:
    void showPicker(PickerHandlers handlers) override
    {
        picker = std::move(handlers);
        pickerShown = true;
    }
    bool hasPicker() const override { return pickerShown; }
    void setPickerWaiting(bool waiting) override { pickerWaiting = waiting; }
    void confirmTrust(const Peer& peer, const QString& code, std::function<void(bool)> answer) override
    {
        confirming = peer.fingerprint;
        shownCode = code;
        confirm = std::move(answer);
    }
    void showSetup(std::shared_ptr<const PortableLibrary> snapshot, SetupHandlers handlers) override
    {
        // The setup screen takes the picker's place, so `hasPicker` is false from here on.
        pickerShown = false;
        setupOver = std::move(snapshot);
        setup = std::move(handlers);
    }
    // The library on show doubles as the open flag, so a setup screen shown over a null library
    // would count as closed.
    bool hasSetup() const override { return bool(setupOver); }
    void setSetupWaiting(bool waiting) override { setupWaiting = waiting; }
    void closeSetup() override { setupOver.reset(); }
    void openFolderPicker() override
    {
        pickerShown = false;
        ++folderPickers;
    }
    void alert(RestoreAlert which, const QString& deviceName, std::function<void()> acknowledged) override
    {
        alerts.push_back({which, deviceName});
        // Kept but not called: the user has not read the alert until the test calls `acknowledge`.
        acknowledge = std::move(acknowledged);
    }

    PickerHandlers picker;
    SetupHandlers setup;
    bool pickerShown = false;
    bool pickerWaiting = false;
    bool setupWaiting = false;
    QString confirming;
    QString shownCode;
    std::function<void(bool)> confirm;
    std::shared_ptr<const PortableLibrary> setupOver;
    int folderPickers = 0;
    std::vector<std::pair<RestoreAlert, QString>> alerts;
    std::function<void()> acknowledge;
};

// The arguments come in a different order from the fields: the scope is the first field but the
// last argument, so that most tests can leave it out.
Sync::RestoreOptions options(bool playlists, bool favorites, bool history, Sync::SyncSourceScope scope = {})
{
    return {std::move(scope), playlists, favorites, history};
}

// Drives the flow through its two fakes. Time stands still unless a test moves it, so each helper
// runs the pending work after its step, and the state can be checked as soon as it returns.
class RestoreFlowCoordinatorTest : public testing::Test {
public:
    void SetUp() override
    {
        // `den` is trusted from the start so that most tests skip the code question; `attic` has
        // no status and is therefore `none`.
        devices->statuses.insert(den.fingerprint, Status::trusted);
        flow->onEnded = [this] { ++ended; };
        flow->start();
    }

    // Picks the device and lets it grant permission and send `library`.
    void reachSetup(std::shared_ptr<const PortableLibrary> library)
    {
        choose(den);
        answerPermission(true);
        // A fatal check leaves just this helper, not the calling test. It is here to prevent
        // calling an empty callback on the next line.
        ASSERT_TRUE(devices->snapshot);
        devices->snapshot(std::move(library));
        time.runPending();
    }
    void choose(const Peer& peer)
    {
        screens->picker.selectPeer(peer);
        time.runPending();
    }
    void answerPermission(bool granted)
    {
        ASSERT_TRUE(devices->permission);
        devices->permission(granted);
        time.runPending();
    }
    void restoreWith(const Sync::RestoreOptions& chosen)
    {
        screens->setup.restore(chosen);
        time.runPending();
    }
    std::vector<RestoreAlert> alerts() const
    {
        std::vector<RestoreAlert> which;
        for (const auto& [alert, name] : screens->alerts)
            which.push_back(alert);
        return which;
    }

    // Members are built in the order they are declared and destroyed in reverse. The virtual time
    // must come before the flow, and so must the two fakes, which `Flow::make` is given.
    TestSupport::VirtualTime time;
    // The name contains markup on purpose: the alerts must be handed the name exactly as the
    // device gave it.
    Peer den{QStringLiteral("Den <b>PC</b>"), QStringLiteral("uuid-den"), QStringLiteral("fp-den"),
             QStringLiteral("computer")};
    Peer attic{QStringLiteral("Attic"), QStringLiteral("uuid-attic"), QStringLiteral("fp-attic"),
               QStringLiteral("computer")};
    std::shared_ptr<const PortableLibrary> standard =
        SyncRunFakes::libraryOf(SyncRunFakes::remoteSongs({QStringLiteral("A"), QStringLiteral("B")}));
    // A separate object from `standard`, with one song instead of two. The tests compare the
    // pointers, so they tell which of the two snapshots was restored.
    std::shared_ptr<const PortableLibrary> withState =
        SyncRunFakes::libraryOf(SyncRunFakes::remoteSongs({QStringLiteral("A")}));
    std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<Flow> flow = Flow::make(devices, screens);
    // Counts calls of `onEnded` for the flow made here. Flows that a test makes later have no such
    // handler and do not change it.
    int ended = 0;
};

// The straight path, checked state by state: choosing, asking, fetching, configuring, ended. The
// other tests leave this path at one of these points.
TEST_F(RestoreFlowCoordinatorTest, ATrustedDeviceIsAskedThenItsLibraryIsShownAndRestoredAsChosen)
{
    ASSERT_TRUE(screens->pickerShown);
    EXPECT_EQ(flow->state(), Flow::State::choosing);
    choose(den);
    EXPECT_TRUE(screens->confirming.isEmpty()); // trusted already: no code to compare
    EXPECT_EQ(devices->asked, QStringList{den.fingerprint});
    EXPECT_TRUE(screens->pickerWaiting);
    EXPECT_EQ(flow->state(), Flow::State::asking);

    answerPermission(true);
    EXPECT_EQ(flow->state(), Flow::State::fetching);
    EXPECT_TRUE(screens->pickerWaiting);
    devices->snapshot(standard);
    time.runPending();
    EXPECT_EQ(flow->state(), Flow::State::configuring);
    // Compares pointers: the setup screen must get the very library the device sent, not an equal
    // copy.
    EXPECT_EQ(screens->setupOver, standard);

    const Sync::RestoreOptions chosen =
        options(true, false, false, Sync::SyncSourceScope::playlist(QStringLiteral("Road")));
    restoreWith(chosen);
    EXPECT_FALSE(devices->userState); // neither likes nor plays: the device is not asked for them
    ASSERT_EQ(devices->restores.size(), 1u);
    EXPECT_EQ(devices->restores[0].fingerprint, den.fingerprint);
    EXPECT_EQ(devices->restores[0].library, standard);
    EXPECT_EQ(devices->restores[0].options.scope, chosen.scope);
    EXPECT_TRUE(devices->restores[0].options.includePlaylists);
    EXPECT_FALSE(screens->setupOver);
    EXPECT_EQ(flow->state(), Flow::State::ended);
    // Exactly one call, although the setup screen closes and the run starts in the same step.
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(screens->alerts.empty());
}

// The order matters here: until the code is confirmed, the device must neither be trusted nor
// receive a request.
TEST_F(RestoreFlowCoordinatorTest, ADeviceNotTrustedYetIsAskedOnlyOnceItsCodeIsConfirmedWhichTrustsIt)
{
    choose(attic);
    EXPECT_EQ(flow->state(), Flow::State::confirming);
    EXPECT_EQ(screens->confirming, attic.fingerprint);
    EXPECT_EQ(screens->shownCode, QStringLiteral("123456"));
    EXPECT_TRUE(devices->asked.isEmpty());

    screens->confirm(false);
    time.runPending();
    EXPECT_EQ(flow->state(), Flow::State::choosing); // the user may choose again
    EXPECT_TRUE(devices->trusted.isEmpty());
    EXPECT_TRUE(devices->asked.isEmpty());
    // Twice the limit has passed since the refusal. A timer wrongly started for the question would
    // have fired by now and left an alert.
    time.advanceSeconds(Flow::requestTimeoutSeconds * 2); // the user's question has no time-out
    EXPECT_TRUE(screens->alerts.empty());

    // The second attempt goes through the code question again, as the first answer was no and
    // trusted nothing.
    choose(attic);
    screens->confirm(true);
    time.runPending();
    EXPECT_EQ(devices->trusted, QStringList{attic.fingerprint});
    EXPECT_EQ(devices->asked, QStringList{attic.fingerprint});
    EXPECT_EQ(flow->state(), Flow::State::asking);
}

// User state comes in a second library, fetched after the choices are made. The run has to wait
// for it and then use it in place of the one shown on the setup screen.
TEST_F(RestoreFlowCoordinatorTest, LikesOrPlaysAreAskedForAndTheirSnapshotIsTheOneRestored)
{
    reachSetup(standard);
    restoreWith(options(true, true, false));
    EXPECT_EQ(flow->state(), Flow::State::elevating);
    EXPECT_TRUE(screens->setupWaiting);
    ASSERT_TRUE(devices->askedCategories);
    EXPECT_TRUE(devices->askedCategories->favorites);
    // Only the chosen category is requested: likes were ticked and plays were not.
    EXPECT_FALSE(devices->askedCategories->playHistory);
    EXPECT_TRUE(devices->restores.empty());

    // The flag after the library says whether the device declined; here it did not.
    devices->userState(withState, false);
    time.runPending();
    ASSERT_EQ(devices->restores.size(), 1u);
    EXPECT_EQ(devices->restores[0].library, withState);
    EXPECT_TRUE(devices->restores[0].options.includeFavorites);
    EXPECT_FALSE(screens->setupWaiting);
    EXPECT_EQ(flow->state(), Flow::State::ended);
}

// Three ways of not getting user state must end alike: one alert, then a run with the first
// snapshot and with likes and plays switched off, while the playlists choice survives.
TEST_F(RestoreFlowCoordinatorTest, RefusedUserStateRestoresTheStandardSnapshotWithoutItOnceAcknowledged)
{
    struct Case {
        const char* name;
        bool sendLibrary;
        bool declined;
    };
    // The last case sends a library together with a refusal. The refusal wins, so `withState` must
    // not be the library restored.
    for (const Case& refusal :
         {Case{"declined", false, true}, Case{"nothing came", false, false}, Case{"declined but sent", true, true}}) {
        SCOPED_TRACE(refusal.name);
        devices->restores.clear();
        screens->alerts.clear();
        // An ended flow cannot be used again, so each case makes a new one over the same fakes.
        // What the fakes recorded stays, which is why the lists are cleared first.
        flow = Flow::make(devices, screens);
        flow->start();
        reachSetup(standard);
        restoreWith(options(true, true, true));
        devices->userState(refusal.sendLibrary ? withState : nullptr, refusal.declined);
        time.runPending();
        EXPECT_EQ(alerts(), std::vector{RestoreAlert::userStateDeclined});
        EXPECT_EQ(screens->alerts[0].second, den.displayName);
        EXPECT_TRUE(devices->restores.empty()); // not before the user read why
        EXPECT_FALSE(screens->setupWaiting);

        screens->acknowledge();
        time.runPending();
        ASSERT_EQ(devices->restores.size(), 1u);
        // The pointer shows that the run fell back to the library fetched before the choices, even
        // where the device did send another.
        EXPECT_EQ(devices->restores[0].library, standard);
        EXPECT_TRUE(devices->restores[0].options.includePlaylists);
        EXPECT_FALSE(devices->restores[0].options.includeFavorites);
        EXPECT_FALSE(devices->restores[0].options.includePlayHistory);
        EXPECT_EQ(flow->state(), Flow::State::ended);
    }
}

// Before the setup screen there is nothing to fall back on, so each failure ends the flow. A
// refusal gets its own alert, while a missing or songless library counts as failed.
TEST_F(RestoreFlowCoordinatorTest, ARefusalOrAnUnusableSnapshotEndsTheFlowWithItsAlert)
{
    // A library that exists but has no songs, just one empty playlist. It shows that a null check
    // alone is not enough.
    const auto noSongs = SyncRunFakes::libraryOf({}, {std::make_shared<Playlist>(QStringLiteral("Road"), SongList{})});
    struct Case {
        const char* name;
        bool granted; // false: refused, or the device went before answering
        std::shared_ptr<const PortableLibrary> snapshot;
        RestoreAlert alert;
    };
    for (const Case& failure : {Case{"refused or gone", false, nullptr, RestoreAlert::declined},
                                Case{"no snapshot", true, nullptr, RestoreAlert::failed},
                                Case{"playlists without songs", true, noSongs, RestoreAlert::failed}}) {
        SCOPED_TRACE(failure.name);
        screens->alerts.clear();
        // Without this, the callback left from the previous case would satisfy the check below
        // even if the new flow never asked for a snapshot.
        devices->snapshot = {};
        flow = Flow::make(devices, screens);
        flow->start();
        choose(den);
        answerPermission(failure.granted);
        // After a refusal no snapshot is requested, so there is no callback to answer.
        if (failure.granted) {
            ASSERT_TRUE(devices->snapshot);
            devices->snapshot(failure.snapshot);
            time.runPending();
        }
        EXPECT_EQ(alerts(), std::vector{failure.alert});
        EXPECT_EQ(screens->alerts[0].second, den.displayName);
        EXPECT_FALSE(screens->pickerWaiting);
        EXPECT_FALSE(screens->setupOver);
        EXPECT_EQ(flow->state(), Flow::State::ended);
    }
}

// Both waits of 44 seconds stay under the limit although they add up to 88, so the clock must
// restart with the second request. Two more seconds bring that request to 46, and it fails.
TEST_F(RestoreFlowCoordinatorTest, ASilentDeviceTimesOutAfter45SecondsPerRequestAndLateAnswersAreIgnored)
{
    choose(den);
    time.advanceSeconds(44);
    answerPermission(true); // in time: the snapshot request gets 45 s of its own
    time.advanceSeconds(44);
    EXPECT_TRUE(screens->alerts.empty());
    EXPECT_EQ(flow->state(), Flow::State::fetching);
    time.advanceSeconds(2);
    EXPECT_EQ(alerts(), std::vector{RestoreAlert::failed});
    EXPECT_FALSE(screens->pickerWaiting);
    EXPECT_TRUE(screens->pickerShown); // the screen stays
    EXPECT_EQ(flow->state(), Flow::State::ended);

    // The fake still has the callback of the request that timed out. Calling it must neither open
    // the setup screen nor raise a second alert.
    devices->snapshot(standard); // too late
    time.runPending();
    EXPECT_FALSE(screens->setupOver);
    EXPECT_EQ(screens->alerts.size(), 1u);
}

// The limit also covers the user state request. Unlike a refusal, silence does not fall back to
// the first snapshot: the flow reports a failure and nothing is restored.
TEST_F(RestoreFlowCoordinatorTest, ASilentDeviceWhileLikesAreAskedForFailsOnTheSetupScreen)
{
    reachSetup(standard);
    restoreWith(options(false, false, true));
    // One second past the limit, counted from the request that `restoreWith` has just set off.
    time.advanceSeconds(Flow::requestTimeoutSeconds + 1);
    EXPECT_EQ(alerts(), std::vector{RestoreAlert::failed});
    EXPECT_FALSE(screens->setupWaiting);
    EXPECT_TRUE(screens->setupOver); // the screen stays
    // The answer is a complete one and would start a run if the flow were still waiting, so the
    // empty list below shows that it was dropped.
    devices->userState(withState, false);
    time.runPending();
    EXPECT_TRUE(devices->restores.empty());
}

TEST_F(RestoreFlowCoordinatorTest, ClosingAScreenEndsTheFlowAndLaterAnswersStartNothing)
{
    choose(den);
    // The fake does not close by itself, so the flag is cleared by hand before the flow is told,
    // as a real picker would already be gone.
    screens->pickerShown = false;
    screens->picker.closed();
    time.runPending();
    EXPECT_EQ(flow->state(), Flow::State::ended);
    EXPECT_EQ(ended, 1);
    // The request was sent before the picker closed, so its callback is still there to call. A
    // grant must not lead to a snapshot request any more.
    answerPermission(true);
    EXPECT_FALSE(devices->snapshot);
    // The request's timer was running when the flow ended. Moving past the limit shows that it
    // raises no alert afterwards.
    time.advanceSeconds(Flow::requestTimeoutSeconds + 1);
    EXPECT_TRUE(screens->alerts.empty());

    // And the ended flow's screens no longer react.
    screens->picker.selectPeer(attic);
    screens->picker.selectFolder();
    time.runPending();
    EXPECT_EQ(devices->asked, QStringList{den.fingerprint});
    EXPECT_EQ(screens->folderPickers, 0);
    // Still one: neither the late answer nor the two clicks ended the flow a second time.
    EXPECT_EQ(ended, 1);
}

// Here no `closed` call arrives, so the flow has to ask `hasPicker` itself when the permission
// comes, before it requests a snapshot.
TEST_F(RestoreFlowCoordinatorTest, PermissionGrantedAfterThePickerWentEndsTheFlow)
{
    choose(den);
    screens->pickerShown = false; // went without telling, as a window closing takes its cards
    answerPermission(true);
    EXPECT_FALSE(devices->snapshot);
    EXPECT_EQ(flow->state(), Flow::State::ended);
}

TEST_F(RestoreFlowCoordinatorTest, ASecondDeviceChosenWhileTheFirstIsAskedReplacesIt)
{
    // A paired device is asked directly, without the code question, so both choices lead straight
    // to a request.
    devices->statuses.insert(attic.fingerprint, Status::paired);
    choose(den);
    // Copied because choosing the second device overwrites the fake's single permission slot.
    const RestoreFlowDevices::Granted first = devices->permission;
    choose(attic);
    EXPECT_EQ(devices->asked, (QStringList{den.fingerprint, attic.fingerprint}));
    // A refusal is the telling answer here: if it still counted, it would raise the declined alert
    // and end the flow for the second device.
    first(false); // the first device's answer no longer counts
    time.runPending();
    EXPECT_TRUE(screens->alerts.empty());
    EXPECT_EQ(flow->peer()->fingerprint, attic.fingerprint);
    // This answers the second device's request, which must still be open after the stale refusal.
    answerPermission(true);
    EXPECT_EQ(flow->state(), Flow::State::fetching);
}

// Choosing a folder takes the restore out of this flow's hands, so it ends without asking a
// device.
TEST_F(RestoreFlowCoordinatorTest, TheFolderRowOpensTheFolderPickerAndEndsTheFlow)
{
    screens->picker.selectFolder();
    time.runPending();
    EXPECT_EQ(screens->folderPickers, 1);
    EXPECT_EQ(flow->state(), Flow::State::ended);
    EXPECT_TRUE(devices->asked.isEmpty());
}

// Busy and refused are treated differently: busy keeps the setup screen and its choices open for
// another try, while refused ends the flow.
TEST_F(RestoreFlowCoordinatorTest, ARestoreThatCannotStartSaysSoAndLetsTheUserTryAgain)
{
    reachSetup(standard);
    devices->answer = RestoreFlowDevices::Started::busy;
    restoreWith(options(true, false, false));
    EXPECT_EQ(alerts(), std::vector{RestoreAlert::busy});
    EXPECT_TRUE(screens->setupOver);
    EXPECT_EQ(flow->state(), Flow::State::configuring);

    devices->answer = RestoreFlowDevices::Started::started;
    restoreWith(options(true, false, false));
    // Two, because the fake also recorded the attempt that was answered with busy.
    EXPECT_EQ(devices->restores.size(), 2u);
    EXPECT_EQ(flow->state(), Flow::State::ended);

    flow = Flow::make(devices, screens);
    flow->start();
    reachSetup(standard);
    // Set after the setup screen is reached, so trust is lost between choosing and starting, which
    // the flow learns from the return value of `restore`.
    devices->answer = RestoreFlowDevices::Started::refused; // the device is no longer trusted
    restoreWith(options(true, false, false));
    // Takes the last alert because the list was not cleared and still begins with the busy one.
    EXPECT_EQ(alerts().back(), RestoreAlert::failed);
    EXPECT_EQ(flow->state(), Flow::State::ended);
}

} // namespace RestoreFlowCases
