// The sync card above a device's library: what it says as the synchroniser, the pairing and the profile
// change, what its button and menu do, and the completed run giving way to ready.
#include "FakeSyncScreenLink.h"

#include "Tolva/Sync/SyncHeaderView.h"

#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaUI/Controls/ProgressCircleView.h"

#include "Support/VirtualTime.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace SyncHeaderViewTests {

using namespace Tolva;
using namespace SyncScreenTests;
using Kind = SyncHeaderState::Kind;

namespace {

QString multipeer(const char* key) { return VeskKitCore::localizedString(key, "Multipeer"); }

// The tests change the link and then let the card hear of it. The three counters record which
// action the card called, so a click that reaches the wrong action shows up as well.
class SyncHeaderViewTest : public ::testing::Test {
protected:
    // The starting point is a device that is listed, connected and idle but has neither a pairing
    // nor a profile, which makes the card open in setup. Tests that need more call keep().
    SyncHeaderViewTest()
    {
        link->listed = {peer};
        link->info.isConnected = true;
        link->info.currentPhase = QStringLiteral("idle");
    }

    // The card is shown at once because isVisible() is false for any child of a window that is not
    // shown. The actions capture the fixture, so the card must not outlive the test body.
    std::unique_ptr<SyncHeaderView> card()
    {
        SyncHeaderView::Actions actions;
        actions.setUp = [this] { ++setUps; };
        actions.syncNow = [this] { ++syncs; };
        actions.configure = [this] { ++configures; };
        auto view = std::make_unique<SyncHeaderView>(peer, link, std::move(actions));
        view->show();
        return view;
    }

    // Pairing is stored under the fingerprint and the profile under the uuid, and ready needs
    // both. Nothing is emitted here: called before card() that is enough, but a card already open
    // must be told through profilesChanged. The device is its own profile's source, hence the
    // one-way title.
    void keep()
    {
        link->statuses.insert(peer.fingerprint, Multipeer::Status::paired);
        link->stored.insert(peer.uuid, Sync::SyncProfile::create(
                                           QUuid::createUuid(), peer.uuid, peer.displayName, Sync::SyncMode::addOnly,
                                           Sync::SyncSourceScope::library(), peer.uuid, false, time.now()));
    }

    // The synchroniser reports a phase: the card hears of it as from the manager.
    void phase(const char* name, int received = 0, int expected = 0)
    {
        link->info.currentPhase = QString::fromLatin1(name);
        link->info.filesReceived = received;
        link->info.filesExpected = expected;
        // The fields are all set before the signal, so the card cannot read a half-changed
        // snapshot. Running the pending work then brings the card up to date before the test looks
        // at it.
        emit link->nearby.syncDebugInfoChanged();
        time.runPending();
    }

    // Declared first, the virtual clock exists before the link is made and is destroyed after it.
    TestSupport::VirtualTime time;
    const Multipeer::Peer peer = device(QStringLiteral("Attic"), QStringLiteral("cc33"));
    std::shared_ptr<FakeSyncScreenLink> link = std::make_shared<FakeSyncScreenLink>();
    int setUps = 0;
    int syncs = 0;
    int configures = 0;
};

TEST_F(SyncHeaderViewTest, AnUnkeptDeviceOffersSetUpAndKeepingItMakesTheCardReady)
{
    auto view = card();
    EXPECT_EQ(view->currentState().kind, Kind::setup);
    EXPECT_EQ(view->titleLabel()->text(), multipeer("SetUpSync.Header.Prompt.Formatted").arg(QStringLiteral("Attic")));
    QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(setUps, 1);
    EXPECT_EQ(syncs, 0);

    keep();
    emit link->profiles.profilesChanged();
    time.runPending();
    EXPECT_EQ(view->currentState().kind, Kind::ready);
    EXPECT_EQ(view->titleLabel()->text(),
              multipeer("SetUpSync.Direction.OneWay") + QStringLiteral(", ") + multipeer("SetUpSync.Mode.AddOnly"));
    EXPECT_EQ(view->primaryButton()->text(), multipeer("SetUpSync.Header.SyncNow"));
    QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(syncs, 1);
    // The menu: Sync Now and Configure….
    const QList<QAction*> entries = view->menuButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), multipeer("SetUpSync.Header.SyncNow"));
    EXPECT_EQ(entries[1]->text(), multipeer("SetUpSync.Header.Configure"));
    // The entries are triggered in reverse, so two mixed-up actions could not pass unnoticed. The
    // sync count reaches 2 because the button has already added one.
    entries[1]->trigger();
    entries[0]->trigger();
    EXPECT_EQ(configures, 1);
    EXPECT_EQ(syncs, 2);
}

TEST_F(SyncHeaderViewTest, ARunShowsItsPhaseThenCompletesThenIsReadyAgain)
{
    keep();
    auto view = card();
    // No fraction is set, so the circle's 0.25 comes from 3 of 12 files.
    phase("importSongs", 3, 12);
    EXPECT_EQ(view->currentState().kind, Kind::syncing);
    EXPECT_FALSE(view->primaryButton()->isVisible());
    EXPECT_TRUE(view->progressCircle()->isVisible());
    EXPECT_DOUBLE_EQ(view->progressCircle()->progress(), 0.25);
    EXPECT_FALSE(view->menuButton()->menu()->actions()[0]->isEnabled());
    // Clicking where a hidden button would be does nothing.
    QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(syncs, 0);

    phase("complete", 3, 12);
    EXPECT_EQ(view->currentState().kind, Kind::complete);
    EXPECT_EQ(view->titleLabel()->text(), multipeer("Sync.Phase.Complete.Title"));
    EXPECT_EQ(view->subtitleLabel()->text(), multipeer("Sync.Phase.Complete.Detail.Formatted").arg(3));
    // The first step stops half a second short of the limit and the next ends half a second past
    // it. The link still reports "complete" then, so it is the card's own timer that brings ready
    // back.
    time.advanceSeconds(SyncHeaderView::completeSeconds - 0.5);
    EXPECT_EQ(view->currentState().kind, Kind::complete);
    time.advanceSeconds(1);
    EXPECT_EQ(view->currentState().kind, Kind::ready);

    // A second complete within the 4 s shows ready at once and the first revert does nothing after.
    phase("diff");
    phase("complete", 1, 1);
    time.advanceSeconds(1);
    phase("complete", 1, 1);
    EXPECT_EQ(view->currentState().kind, Kind::ready);
    phase("failed");
    EXPECT_EQ(view->subtitleLabel()->text(), multipeer("Sync.Phase.Failed.Generic"));
    // Ten seconds are well past the time a completed run is shown: a failure has no such limit and
    // stays until something else happens.
    time.advanceSeconds(10);
    EXPECT_EQ(view->currentState().kind, Kind::failed);
    EXPECT_EQ(view->primaryButton()->text(), multipeer("Sync.Action.Retry"));
    // Retry calls the same action as Sync Now. This is the first sync counted in the test, since
    // the click on the hidden button added none.
    QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(syncs, 1);
}

TEST_F(SyncHeaderViewTest, AnOfflineDeviceHidesTheButton)
{
    keep();
    // This is set before the card is made, so its first reading is already offline and no signal
    // is needed.
    link->info.isConnected = false;
    auto view = card();
    EXPECT_EQ(view->currentState().kind, Kind::offline);
    EXPECT_FALSE(view->primaryButton()->isVisible());
    EXPECT_TRUE(view->iconView()->isVisible());
    EXPECT_EQ(view->titleLabel()->text(), multipeer("Sync.Status.Offline.Formatted").arg(QStringLiteral("Attic")));
}

} // namespace
} // namespace SyncHeaderViewTests
