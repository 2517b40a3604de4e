#include "Tolva/App/WindowNotices.h"
#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Compact/CompactTolvaController.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/PlayerBar.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/SongsPane.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        services.inBackground = [](std::function<void()> work) { work(); };
        services.perform = [this](const QString& command) { performed << command; };
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    WindowServices services;
    QStringList performed;
};

TEST_F(MainWindowTest, NeverNarrowerThanTheMinimumAndShowsTheRegularLayoutWhenWide)
{
    MainWindow window(services, {});
    window.resize(200, 200);
    window.show();
    time.runPending();
    EXPECT_GE(window.width(), 500);
    EXPECT_GE(window.height(), 420);
    window.resize(1100, 720);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.layoutSwitch()->sizeClass(), LibraryUI::SizeClass::regular);
    EXPECT_TRUE(window.regularLayout()->isVisible());
    EXPECT_TRUE(window.regularLayout()->content()->songsPane()->isVisible());
    EXPECT_EQ(window.layoutSwitch()->compactController(), nullptr); // made only when needed
}

TEST_F(MainWindowTest, TheForcedCompactLayoutGetsTheSongsScreenFromItsFactory)
{
    MainWindow window(services, {});
    window.resize(1100, 720);
    window.show();
    window.layoutSwitch()->setForcedSizeClass(LibraryUI::SizeClass::compact);
    time.runPending();
    ASSERT_NE(window.layoutSwitch()->compactController(), nullptr);
    EXPECT_FALSE(window.regularLayout()->isVisible());
    QWidget* songs = CompactScreens::make({RegularContentViewController::songsKey, nullptr, {}, {}});
    EXPECT_NE(qobject_cast<SongsPane*>(songs), nullptr);
    delete songs;
}

TEST_F(MainWindowTest, PlayerBarButtonsRunTheTransportCommands)
{
    MainWindow window(services, {});
    window.show();
    PlayerBar* bar = window.regularLayout()->playerBar();
    for (const char* command : {"previousTrack", "playPause", "nextTrack"}) {
        QToolButton* button = bar->button(QString::fromLatin1(command));
        ASSERT_NE(button, nullptr) << command;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(performed, (QStringList{"previousTrack", "playPause", "nextTrack"}));
    EXPECT_TRUE(bar->nowPlayingText().isEmpty()); // no player, nothing playing
    bar->setNowPlaying(QStringLiteral("<b>Blue</b>"), QStringLiteral("New Order"), true);
    EXPECT_EQ(bar->nowPlayingText(), QStringLiteral("<b>Blue</b> — New Order"));
}

TEST_F(MainWindowTest, ACoreFailureAppearsAsTheWindowsBanner)
{
    MainWindow window(services, {});
    WindowNotices notices(*window.noticeStack());
    window.show();
    Notices::post({Notice::Kind::importIncomplete, QStringLiteral("1 file could not be read."), QStringLiteral("bad.mp3")});
    time.runPending();
    EXPECT_EQ(window.noticeStack()->banners().size(), 1u);
}

} // namespace
