/*
 * Checks which sidebar rows get a menu and what becomes of a request to show a source's folder. A
 * folder is registered under a temporary home, and its source key is the link between the row and
 * the stored folder. The request goes through a background runner that works at once here, and
 * ends either in the callback that receives the folder's path or in a posted notice. Pending work
 * on the virtual clock has to run before either outcome is read.
 */
#include "Tolva/Window/SidebarMenus.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Import/FolderSources.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Collects the notices posted during a test, so that a failure can be read and a success shown to
// be silent.
class SidebarMenusTest : public ::testing::Test {
protected:
    SidebarMenusTest()
    {
        observation = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
            Notices::posted(), nullptr, [this](const VeskKitCore::Notification& note) {
                // A notification whose user info does not form a notice is passed over.
                if (const std::optional<Notice> notice = Notice::fromUserInfo(note.userInfo))
                    notices.push_back(*notice);
            });
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    SidebarMenus::InBackground inBackground = [](std::function<void()> work) { work(); };
    std::vector<Notice> notices;
    QStringList revealed;
    // Declared last, so it is destroyed before the notices its callback adds to.
    VeskKitCore::NotificationObservation observation;
};

TEST_F(SidebarMenusTest, OnlyAFolderSourceRowHasAMenuAndItShowsTheFolder)
{
    const QString folder = home.path() + QStringLiteral("/Tapes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<FolderSource> source = FolderSourceStore::addFolder(folder);
    ASSERT_TRUE(source);
    QWidget parent;
    // Headings, sections and playlists get no menu at all, rather than an empty one.
    for (const SidebarItem::Kind kind : {SidebarItem::Kind::heading, SidebarItem::Kind::section, SidebarItem::Kind::playlist})
        EXPECT_EQ(SidebarMenus::make({kind, QStringLiteral("Row"), QStringLiteral("key")}, &parent, inBackground), nullptr);

    QMenu* menu = SidebarMenus::make({SidebarItem::Kind::folderSource, source->displayName, source->sourceKey()}, &parent, inBackground,
                                     [this](const QString& path) { revealed << path; });
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Show in File Manager"));
    menu->actions().front()->trigger();
    time.runPending();
    ASSERT_EQ(revealed.size(), 1);
    // Both sides are made canonical, so a symbolic link in the temporary path cannot make equal
    // folders look different.
    EXPECT_EQ(QDir(revealed.front()).canonicalPath(), QDir(folder).canonicalPath());
    EXPECT_TRUE(notices.empty());
}

TEST_F(SidebarMenusTest, AFolderThatCannotBeReachedIsNamedInANotice)
{
    const QString folder = home.path() + QStringLiteral("/Gone");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<FolderSource> source = FolderSourceStore::addFolder(folder);
    ASSERT_TRUE(source);
    // Removed only after it was added: the key still leads to a stored source, and it is the
    // folder on disk that is gone.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    SidebarMenus::revealFolderSource(source->sourceKey(), inBackground, [this](const QString& path) { revealed << path; });
    time.runPending();
    EXPECT_TRUE(revealed.isEmpty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().kind, Notice::Kind::folderUnavailable);
    EXPECT_TRUE(notices.front().text.contains(source->displayName));
}

} // namespace
