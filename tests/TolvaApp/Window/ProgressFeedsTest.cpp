// The progress panel shows user updates at once, automatic ones only when long, and throttles workers' news.
#include "Tolva/Window/ProgressFeeds.h"
#include "Tolva/Window/ProgressPanel.h"

#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Tolva;

class ProgressFeedsTest : public ::testing::Test {
protected:
    void post(const char* name, const QVariantMap& userInfo = {})
    {
        VeskKitCore::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, userInfo);
        time.runPending();
    }
    void startUpdate(bool userRequested)
    {
        updating = true;
        VeskKitCore::NotificationCenter::defaultCenter().post(LibraryNotifications::didStartUpdate(), nullptr,
                                                              {{LibraryNotifications::isUserRequestedKey(), userRequested}});
        time.runPending();
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    bool updating = false;
    ProgressPanel panel;
    ProgressFeeds feeds{panel, [this] { return updating; }};
};

TEST_F(ProgressFeedsTest, AUserRequestedUpdateShowsAtOnceAndCompletesWithTheRingFull)
{
    startUpdate(true);
    EXPECT_EQ(panel.currentEvent(), ProgressFeeds::libraryUpdateEvent);
    EXPECT_TRUE(panel.isVisibleTo(nullptr) || !panel.isHidden());
    feeds.updateObserver()->libraryUpdateProgress(1.0, true);
    time.runPending();
    EXPECT_TRUE(panel.currentEvent().isEmpty());
    EXPECT_TRUE(panel.isHidden());
}

TEST_F(ProgressFeedsTest, AnAutomaticUpdateShowsOnlyOnceItHasRunThreeSeconds)
{
    startUpdate(false);
    time.advanceSeconds(2.9);
    EXPECT_TRUE(panel.currentEvent().isEmpty());
    feeds.updateObserver()->libraryUpdateProgress(0.4, false);
    time.advanceSeconds(0.2);
    EXPECT_EQ(panel.currentEvent(), ProgressFeeds::libraryUpdateEvent);
    EXPECT_DOUBLE_EQ(panel.progress(), 0.4); // the progress reached so far

    // A short one never shows.
    feeds.updateObserver()->libraryUpdateProgress(1.0, true);
    time.runPending();
    startUpdate(false);
    time.advanceSeconds(2.0);
    feeds.updateObserver()->libraryUpdateProgress(1.0, true);
    updating = false;
    time.advanceSeconds(5.0);
    EXPECT_TRUE(panel.currentEvent().isEmpty());
}

TEST_F(ProgressFeedsTest, ASecondStartRestartsTheWait)
{
    startUpdate(false);
    time.advanceSeconds(2.0);
    startUpdate(false);
    time.advanceSeconds(2.0); // 4 s after the first start, 2 s after the second
    EXPECT_TRUE(panel.currentEvent().isEmpty());
    time.advanceSeconds(1.1);
    EXPECT_EQ(panel.currentEvent(), ProgressFeeds::libraryUpdateEvent);
}

TEST_F(ProgressFeedsTest, ProgressFromWorkersIsThrottledToTheLatestValue)
{
    startUpdate(true);
    std::thread worker([this] {
        for (int step = 1; step <= 1000; ++step)
            feeds.updateObserver()->libraryUpdateProgress(step / 1000.0 * 0.8, false);
    });
    worker.join();
    EXPECT_EQ(time.pendingCount(), 1u); // one move of the panel for a thousand reports
    time.advanceSeconds(ProgressFeeds::progressInterval);
    EXPECT_DOUBLE_EQ(panel.progress(), 0.8);
}

TEST_F(ProgressFeedsTest, AFolderPullReplacesWhatShowsAndFollowsItsProgress)
{
    startUpdate(true);
    post(FolderSourceDownloader::startedNotification);
    EXPECT_EQ(panel.currentEvent(), ProgressFeeds::folderPullEvent);
    post(FolderSourceDownloader::progressedNotification, {{QStringLiteral("progress"), 0.5}});
    EXPECT_DOUBLE_EQ(panel.progress(), 0.5);
    post(FolderSourceDownloader::progressedNotification, {{QStringLiteral("progress"), QStringLiteral("half")}});
    EXPECT_DOUBLE_EQ(panel.progress(), 0.5); // not a number: ignored
    post(FolderSourceDownloader::finishedNotification);
    EXPECT_TRUE(panel.currentEvent().isEmpty());
}

TEST_F(ProgressFeedsTest, SongsFromANearbyDeviceShowBesideAFolderPullAndEndApart)
{
    auto& center = VeskKitCore::NotificationCenter::defaultCenter();
    post(FolderSourceDownloader::startedNotification);
    center.post(Multipeer::Notifications::startedReceivingFiles());
    time.runPending();
    EXPECT_EQ(panel.currentEvent(), ProgressFeeds::nearbyReceiveEvent);
    center.post(Multipeer::Notifications::receivingFilesProgress(), nullptr, {{QStringLiteral("progress"), 0.25}});
    time.runPending();
    EXPECT_DOUBLE_EQ(panel.progress(), 0.25);
    center.post(Multipeer::Notifications::stoppedReceivingFiles());
    time.runPending();
    EXPECT_NE(panel.currentEvent(), ProgressFeeds::nearbyReceiveEvent);
    post(FolderSourceDownloader::finishedNotification);
    EXPECT_TRUE(panel.currentEvent().isEmpty()) << "each ends its own event";
}

TEST(ProgressPanelTest, AnEventShownWithoutReplacingWaitsAndFollowsWhenTheFirstFinishes)
{
    ProgressPanel panel;
    panel.show({QStringLiteral("a"), QStringLiteral("A"), true}, false);
    panel.setProgress(0.3);
    panel.show({QStringLiteral("b"), QStringLiteral("B"), true}, false);
    panel.show({QStringLiteral("b"), QStringLiteral("B"), true}, false);
    EXPECT_EQ(panel.currentEvent(), QStringLiteral("a"));
    EXPECT_EQ(panel.waitingEvents(), QStringList{QStringLiteral("b")});
    panel.show({QStringLiteral("a"), QStringLiteral("A again"), true}, false); // the same event is updated
    EXPECT_EQ(panel.title(), QStringLiteral("A again"));
    EXPECT_DOUBLE_EQ(panel.progress(), 0.3);
    panel.finish(QStringLiteral("a"));
    EXPECT_EQ(panel.currentEvent(), QStringLiteral("b"));
    EXPECT_DOUBLE_EQ(panel.progress(), 0.0);
    panel.show({QStringLiteral("c"), QStringLiteral("C"), true}, false);
    panel.finish(QStringLiteral("c")); // only waiting: dropped
    EXPECT_TRUE(panel.waitingEvents().isEmpty());
    panel.finish(QStringLiteral("b"));
    EXPECT_TRUE(panel.isHidden());
}

} // namespace
