// The sync profile's configuration form: what it shows for a profile, what its menus write, and that
// only Save stores and sends.
#include "FakeSyncScreenLink.h"

#include "Tolva/Sync/SyncProfileConfigViewController.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace SyncProfileConfigTests {

using namespace Tolva;
using namespace SyncScreenTests;
using Sync::SyncMode;

namespace {

// Finds a menu entry by its exact visible text and gives null when there is none. The tests look
// an entry up anew for each step instead of keeping actions across edits.
QAction* entry(QToolButton* button, const QString& text)
{
    for (QAction* action : button->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

class SyncProfileConfigTest : public ::testing::Test {
protected:
    const Multipeer::Peer peer = device(QStringLiteral("Attic"), QStringLiteral("dd44"));
    std::shared_ptr<FakeSyncScreenLink> link = std::make_shared<FakeSyncScreenLink>();
};

// With no profile stored for the device, the form makes one itself: add only, the entire library,
// with the device as source. Having never run, it hides the last sync section.
TEST_F(SyncProfileConfigTest, ANewProfileComesFromTheDeviceAddingOnly)
{
    SyncProfileConfigViewController sheet(peer, link);
    sheet.show();
    EXPECT_TRUE(sheet.isNewProfile());
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Sync Configuration"));
    EXPECT_EQ(sheet.modeButton()->text(), QStringLiteral("Add Only"));
    EXPECT_EQ(sheet.sourceButton()->text(), QStringLiteral("Entire Library"));
    EXPECT_EQ(sheet.directionButton()->text(), QStringLiteral("From Attic"));
    EXPECT_EQ(sheet.directionFooter()->text(), QStringLiteral("Songs from Attic will be synced to this device."));
    EXPECT_FALSE(sheet.lastSyncSection()->isVisible());
    // Cancel stores and sends nothing.
    sheet.reject();
    EXPECT_TRUE(link->commits.empty());
}

TEST_F(SyncProfileConfigTest, MenusEditTheCopyAndSaveStoresIt)
{
    // The stored profile is chosen to be awkward: its playlist is not among those handed to the
    // form, and it carries a baseline that a change of mode has to clear.
    Sync::SyncProfile stored = Sync::SyncProfile::create(
        QUuid::createUuid(), peer.uuid, peer.displayName, SyncMode::bidirectionalAdd,
        Sync::SyncSourceScope::playlist(QStringLiteral("Gone")), peer.uuid, false, QDateTime::currentDateTimeUtc());
    stored.syncBaseline = QSet<QString>{QStringLiteral("a")};
    // The date alone makes the last sync section appear. No song count is set here, so that text
    // stays empty.
    stored.lastSyncDate = QDateTime::currentDateTimeUtc();
    link->stored.insert(peer.uuid, stored);
    std::optional<Sync::SyncProfile> saved;
    SyncProfileConfigViewController sheet(peer, link, {QStringLiteral("Road")});
    sheet.onSave = [&](const Sync::SyncProfile& profile) { saved = profile; };
    sheet.show();
    EXPECT_FALSE(sheet.isNewProfile());
    // Two-way: no direction. A playlist the device no longer has still names the source, ticked nowhere.
    EXPECT_FALSE(sheet.directionSection()->isVisible());
    EXPECT_EQ(sheet.sourceButton()->text(), QStringLiteral("Gone"));
    for (QAction* action : sheet.sourceButton()->menu()->actions())
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    EXPECT_TRUE(sheet.lastSyncSection()->isVisible());
    EXPECT_EQ(sheet.lastSyncSongs()->text(), QString());

    // A mirror runs one way, so the direction section appears. The baseline belonged to the
    // two-way mode and is dropped with it.
    entry(sheet.modeButton(), QStringLiteral("Mirror"))->trigger();
    EXPECT_TRUE(sheet.directionSection()->isVisible());
    EXPECT_FALSE(sheet.profile().syncBaseline.has_value());
    EXPECT_EQ(sheet.modeFooter()->text(),
              QStringLiteral("Target will match source exactly. Extra songs on the target will be deleted."));
    // The menu entry names this computer, while the closed button reads "From This Device". Look
    // entries up by the first text and check the button against the second.
    entry(sheet.directionButton(), QStringLiteral("From Desk"))->trigger();
    EXPECT_EQ(sheet.profile().sourcePeerUUID, link->localId);
    EXPECT_EQ(sheet.directionButton()->text(), QStringLiteral("From This Device"));
    entry(sheet.sourceButton(), QStringLiteral("Road"))->trigger();
    EXPECT_EQ(sheet.profile().sourceScope, Sync::SyncSourceScope::playlist(QStringLiteral("Road")));
    // Three edits have been made by now, and all of them live in the form's own copy.
    EXPECT_TRUE(link->commits.empty());

    // Saving hands the profile to the link, reports it through onSave and closes the form, all
    // within this call because the link is not holding commits.
    sheet.save();
    ASSERT_EQ(link->commits.size(), 1u);
    EXPECT_EQ(link->commits[0].mode, SyncMode::mirror);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->sourcePeerUUID, link->localId);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(SyncProfileConfigTest, ASaveTheUserTakesBackLeavesTheFormOpen)
{
    // Held commits stand for the time in which the user is being asked, so the answer comes only
    // with finishCommit.
    link->holdCommits = true;
    SyncProfileConfigViewController sheet(peer, link);
    sheet.show();
    entry(sheet.modeButton(), QStringLiteral("Mirror"))->trigger();
    sheet.save();
    // The second save arrives while the first is still waiting. One refusal then settles
    // everything: nothing is pending, nothing was stored, and the form is still there to be
    // changed.
    sheet.save();
    link->finishCommit(false);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(link->commits.empty());
    EXPECT_FALSE(link->pendingCommit);
}

} // namespace
} // namespace SyncProfileConfigTests
