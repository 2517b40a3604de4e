// The sidebar's menus: folder removal asks first, an unreachable folder is a notice, devices get their menu.
#include "Tolva/Sidebar/SidebarMenus.h"

#include "Tolva/Common/SidebarPeers.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "Support/HeardNotices.h"
#include "TolvaCore/Nearby/Trust/PeerMenu.h"
#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Lists/UtilityListSwitches.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <QDir>
#include <QMenu>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Checks the menus built for sidebar rows: which kinds of row get one, what its entries do, and
// what happens when a folder is gone or a removal is refused. Each test passes a SidebarItem to
// SidebarMenus::make and triggers the actions it gets back, with lambdas and AnsweringAlerts
// taking the place of the file manager, the alert window and the peer menu. Background work runs
// inline through inBackground, while work left pending runs when a test calls time.runPending().
class SidebarMenusTest : public ::testing::Test {
protected:
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    // Runs the work at once on the calling thread, so it is finished when the call returns and no
    // test has to wait for a thread.
    SidebarMenus::InBackground inBackground = [](std::function<void()> work) { work(); };
    TestSupport::HeardNotices heard;
    // Refers to the list inside heard, so a notice that arrives during a test shows up here too.
    // heard has to be declared first, because members are built in declaration order.
    const std::vector<Notice>& notices = heard.all();
    // A folder under the test's home, connected as a source.
    std::optional<FolderSource> connectedFolder(const QString& name)
    {
        const QString folder = home.path() + QLatin1Char('/') + name;
        if (!QDir().mkpath(folder))
            return std::nullopt;
        return FolderSourceStore::addFolder(folder);
    }

    QStringList revealed;
};

TEST_F(SidebarMenusTest, OnlyAFolderSourceRowHasAMenuAndItShowsTheFolder)
{
    const QString folder = home.path() + QStringLiteral("/Tapes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<FolderSource> source = FolderSourceStore::addFolder(folder);
    ASSERT_TRUE(source);
    QWidget parent;
    // With the key used here none of these kinds gets a menu, which make reports as a null
    // pointer. A heading can have one, but that depends on its key, as the test of the More
    // heading shows.
    for (const SidebarItem::Kind kind : {SidebarItem::Kind::heading, SidebarItem::Kind::section, SidebarItem::Kind::playlist})
        EXPECT_EQ(SidebarMenus::make({kind, QStringLiteral("Row"), QStringLiteral("key")}, &parent, inBackground), nullptr);

    QMenu* menu = SidebarMenus::make({SidebarItem::Kind::folderSource, source->displayName, source->sourceKey()}, &parent, inBackground,
                                     [this](const QString& path) { revealed << path; });
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            entries << action->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Show in File Manager"),
                                    VeskKitCore::localizedString(QStringLiteral("Connections.RemoveFolder"), QStringLiteral("Multipeer"))}));
    menu->actions().front()->trigger();
    time.runPending();
    ASSERT_EQ(revealed.size(), 1);
    // Both sides are made canonical first, so a temporary directory reached through a symbolic
    // link still compares equal.
    EXPECT_EQ(QDir(revealed.front()).canonicalPath(), QDir(folder).canonicalPath());
    EXPECT_TRUE(notices.empty());
}

TEST_F(SidebarMenusTest, AFolderThatCannotBeReachedIsNamedInANotice)
{
    const QString folder = home.path() + QStringLiteral("/Gone");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<FolderSource> source = FolderSourceStore::addFolder(folder);
    ASSERT_TRUE(source);
    // The directory is deleted only after it was connected, so the store still holds the source
    // while its path leads nowhere.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    SidebarMenus::revealFolderSource(source->sourceKey(), inBackground, [this](const QString& path) { revealed << path; });
    time.runPending();
    EXPECT_TRUE(revealed.isEmpty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().kind, Notice::Kind::folderUnavailable);
    EXPECT_TRUE(notices.front().text.contains(source->displayName));
}

// Answers every alert with the button of the style asked for, and keeps what it was shown.
class AnsweringAlerts final : public AlertPresenting {
public:
    explicit AnsweringAlerts(AlertDescription::Button::Style answer) : answer_(answer) {}
    void presentOnTop(const AlertDescription& alert) override
    {
        shown.push_back(alert);
        // Answers inside the call itself, so the outcome is settled by the time the alert has been
        // presented. A button of the right style that has no action is passed over.
        for (const AlertDescription::Button& button : alert.buttons)
            if (button.style == answer_ && button.action)
                button.action();
    }
    std::vector<AlertDescription> shown;

private:
    AlertDescription::Button::Style answer_;
};

TEST_F(SidebarMenusTest, RemoveFolderAsksNamingTheFolderAndRemovesItOnlyOnceConfirmed)
{
    const std::optional<FolderSource> source = connectedFolder(QStringLiteral("Crates"));
    ASSERT_TRUE(source);
    QStringList ranInBackground;
    const SidebarMenus::InBackground counting = [&ranInBackground](std::function<void()> work) {
        ranInBackground << QStringLiteral("work");
        work();
    };
    // Cancel has to come first: it leaves the source connected and the background count at 0, so
    // the destructive round still has something to remove and ends with a count of exactly 1.
    for (const auto answer : {AlertDescription::Button::Style::cancel, AlertDescription::Button::Style::destructive}) {
        SidebarMenus::RowActions actions;
        const auto answering = std::make_shared<AnsweringAlerts>(answer);
        actions.alerts = answering;
        const AnsweringAlerts& alerts = *answering;
        QWidget parent;
        QMenu* menu = SidebarMenus::make({SidebarItem::Kind::folderSource, source->displayName, source->sourceKey()}, &parent, counting,
                                         {}, actions);
        ASSERT_NE(menu, nullptr);
        menu->actions().back()->trigger();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown.front().message, source->displayName);
        const bool removed = answer == AlertDescription::Button::Style::destructive;
        EXPECT_EQ(FolderSourceStore::all().empty(), removed);
        EXPECT_EQ(ranInBackground.size(), removed ? 1 : 0); // the store is written off the GUI thread
    }
}

TEST_F(SidebarMenusTest, ADevicesRowShowsTheNearbyLayersMenuForItsFingerprintAndNoneWhenItHasNone)
{
    QStringList asked;
    SidebarMenus::RowActions actions;
    actions.peerMenu = [&asked](const QString& fingerprint) -> std::shared_ptr<VeskKitCore::Menu> {
        asked << fingerprint;
        if (fingerprint == QStringLiteral("paired"))
            return nullptr;
        if (fingerprint == QStringLiteral("empty"))
            return VeskKitCore::Menu::make({}, {});
        Multipeer::PeerMenuActions standing;
        standing.status = Multipeer::Status::trusted;
        standing.removeStatus = [&asked](Multipeer::Status, const Multipeer::Peer& peer) { asked << "stop " + peer.fingerprint; };
        Multipeer::Peer peer;
        peer.fingerprint = fingerprint;
        peer.displayName = QStringLiteral("Desk");
        return Multipeer::peerMenu(peer, standing);
    };
    QWidget parent;
    // A null menu and a menu without entries must both end in no QMenu, so that a row does not
    // open an empty popup.
    for (const QString& fingerprint : {QStringLiteral("paired"), QStringLiteral("empty")})
        EXPECT_EQ(SidebarMenus::make({SidebarItem::Kind::peer, "Desk", SidebarPeers::key(fingerprint)}, &parent, inBackground, {}, actions), nullptr);
    QMenu* menu = SidebarMenus::make({SidebarItem::Kind::peer, "Desk", SidebarPeers::key("f1")}, &parent, inBackground, {}, actions);
    ASSERT_NE(menu, nullptr);
    // Only what changes the device's standing: subscribing and syncing are not offered here.
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().front()->trigger();
    // The order shows the whole path: one request for each make call, then the entry's action,
    // which reports the fingerprint of the peer the menu was built for.
    EXPECT_EQ(asked, (QStringList{"paired", "empty", "f1", "stop f1"}));
}

// The lists a user can turn on have their switch in the More heading's menu: ticked as each setting
// stands, and a pick flips that setting only.
TEST_F(SidebarMenusTest, TheMoreHeadingsMenuTurnsEachUtilityListOnOrOff)
{
    VeskKitCore::Defaults::setBool(true, DefaultsKey::utilityListRecentPlayed());
    VeskKitCore::Defaults::setBool(false, DefaultsKey::utilityListInTolvaFolder());
    QWidget parent;
    SidebarModel model;
    model.setContent({});
    const auto more = std::find_if(model.items().begin(), model.items().end(),
                                   [](const SidebarItem& item) { return item.kind == SidebarItem::Kind::heading && item.key == SidebarModel::moreKey; });
    ASSERT_NE(more, model.items().end());
    QMenu* menu = SidebarMenus::make(*more, &parent, inBackground);
    ASSERT_NE(menu, nullptr);
    // Keyed by title, so two switches with the same title would collapse into one entry and the
    // size check below would fail, as it would for a switch left out of the menu.
    std::map<QString, QAction*> entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries[action->text()] = action;
    ASSERT_EQ(entries.size(), UtilityListSwitches::all().size());
    for (const UtilityListSwitches::Switch& each : UtilityListSwitches::all()) {
        // Must stop the test on a missing title: operator[] on the map would otherwise insert a
        // null action, and the isChecked() call would dereference it.
        ASSERT_TRUE(entries.contains(each.title())) << each.titleKey;
        EXPECT_FALSE(each.title().contains(QStringLiteral("**"))) << each.titleKey << " has no English text";
        EXPECT_EQ(entries[each.title()]->isChecked(), VeskKitCore::Defaults::boolFor(each.key())) << each.titleKey;
    }

    // This switch starts off and History starts on, so the picks cover both directions. The last
    // check shows that turning History off left this one on.
    entries[QStringLiteral("Imported Songs")]->trigger();
    EXPECT_TRUE(VeskKitCore::Defaults::boolFor(DefaultsKey::utilityListInTolvaFolder()));
    entries[QStringLiteral("History")]->trigger();
    EXPECT_FALSE(VeskKitCore::Defaults::boolFor(DefaultsKey::utilityListRecentPlayed()));
    EXPECT_TRUE(VeskKitCore::Defaults::boolFor(DefaultsKey::utilityListInTolvaFolder()));
}

} // namespace
