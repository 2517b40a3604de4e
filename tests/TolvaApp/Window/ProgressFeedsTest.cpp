// What the progress feeds show of library updates, folder pulls and files from nearby devices, and the panel they drive.
#include "Tolva/Window/ProgressFeeds.h"
#include "Tolva/Window/ProgressPanel.h"

#include "TolvaCore/Metadata/LyricsEvents.h"

#include "TolvaCore/Import/FolderPullEvents.h"
#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Nearby/NearbyEvents.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Tolva;

// Tests emit signals on real event objects, move a virtual clock and read the display. Members are
// built in declaration order, which matters here: the panel must exist before the display that
// takes it, and the display before the feeds. The two lambdas given to the feeds read updating and
// count into cancelled, so both are declared ahead of them.
class ProgressFeedsTest : public ::testing::Test {
protected:
    ProgressFeedsTest()
    {
        feeds.followNearby(nearby);
        feeds.followFolderPulls(pulls);
        feeds.followLibrary(library);
    }

    // Takes a pointer to a signal without arguments, so one helper sends both the start and the
    // end of a pull. pullProgressed carries a value and has to be emitted directly.
    void pull(void (FolderPullEvents::*step)())
    {
        emit(pulls.*step)();
        time.runPending();
    }
    void startUpdate(bool userRequested)
    {
        // The flag goes up before the signal, so a feed that asks whether an update is running
        // while it handles the signal is told yes.
        updating = true;
        emit library.updateStarted(userRequested);
        time.runPending();
    }

    // No event gives an empty string, so tests can check for an idle panel without handling a
    // null.
    QString current() const { return display.currentEvent() ? display.currentEvent()->id() : QString(); }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    Multipeer::NearbyEvents nearby;
    FolderPullEvents pulls;
    bool updating = false;
    int cancelled = 0;
    ProgressPanel panel;
    ProgressDisplay display{panel};
    ProgressFeeds feeds{display, [this] { return updating; }, [this] { ++cancelled; }};
    LibraryEvents library;
    const QString libraryUpdate = ProgressEvent::libraryUpdate().id();
    const QString folderPull = ProgressEvent::downloadProgress().id();
    const QString nearbyImport = ProgressEvent::nearbyImporting().id();
};

// The update is ended by the report whose second argument is true. The updating flag stays set
// throughout, so it is the report and not the flag that clears the panel. Unlike a folder pull, it
// leaves no confirmation to wait for.
TEST_F(ProgressFeedsTest, AUserRequestedUpdateShowsAtOnceAndCompletesWithTheRingFull)
{
    startUpdate(true);
    EXPECT_EQ(current(), libraryUpdate);
    EXPECT_TRUE(panel.isVisibleTo(nullptr) || !panel.isHidden());
    feeds.updateObserver()->libraryUpdateProgress(1.0, true);
    time.runPending();
    EXPECT_TRUE(current().isEmpty());
    EXPECT_TRUE(panel.isHidden());
}

TEST_F(ProgressFeedsTest, AnAutomaticUpdateShowsOnlyOnceItHasRunThreeSeconds)
{
    startUpdate(false);
    // 2.9 s is just short of the three seconds; the 0.2 s added below brings the total to 3.1 s.
    time.advanceSeconds(2.9);
    EXPECT_TRUE(current().isEmpty());
    // Reported while nothing shows yet. The value has to be kept, because no further report comes
    // before the panel appears.
    feeds.updateObserver()->libraryUpdateProgress(0.4, false);
    time.advanceSeconds(0.2);
    EXPECT_EQ(current(), libraryUpdate);
    EXPECT_DOUBLE_EQ(display.overallProgress(), 0.4); // the progress reached so far

    // A short one never shows.
    feeds.updateObserver()->libraryUpdateProgress(1.0, true);
    time.runPending();
    startUpdate(false);
    time.advanceSeconds(2.0);
    feeds.updateObserver()->libraryUpdateProgress(1.0, true);
    updating = false;
    // 2 s and 5 s make 7 s since this start, so a wait that the end had failed to stop would have
    // shown the update by now.
    time.advanceSeconds(5.0);
    EXPECT_TRUE(current().isEmpty());
}

TEST_F(ProgressFeedsTest, ASecondStartRestartsTheWait)
{
    startUpdate(false);
    time.advanceSeconds(2.0);
    startUpdate(false);
    // A wait still counted from the first start would have run out at 3 s, one second before this
    // point.
    time.advanceSeconds(2.0); // 4 s after the first start, 2 s after the second
    EXPECT_TRUE(current().isEmpty());
    // 2.0 and 1.1 make 3.1 s since the second start.
    time.advanceSeconds(1.1);
    EXPECT_EQ(current(), libraryUpdate);
}

TEST_F(ProgressFeedsTest, ProgressFromWorkersIsThrottledToTheLatestValue)
{
    // A user-requested start puts the event on the panel before the worker begins, so the progress
    // read at the end belongs to a shown event.
    startUpdate(true);
    std::thread worker([this] {
        for (int step = 1; step <= 1000; ++step)
            feeds.updateObserver()->libraryUpdateProgress(step / 1000.0 * 0.8, false);
    });
    // Joining first means that all the reports are in before the pending work is counted.
    worker.join();
    EXPECT_EQ(time.pendingCount(), 1u); // one move of the panel for a thousand reports
    time.advanceSeconds(ProgressFeeds::progressInterval);
    // The last step gives 1000 / 1000.0 * 0.8 = 0.8; the 999 values before it are never waited
    // for.
    EXPECT_DOUBLE_EQ(display.overallProgress(), 0.8);
}

TEST_F(ProgressFeedsTest, AFolderPullReplacesWhatShowsAndFollowsItsProgress)
{
    startUpdate(true);
    pull(&FolderPullEvents::pullStarted);
    EXPECT_EQ(current(), folderPull);
    emit pulls.pullProgressed(0.5);
    // The reported value reaches the ring only after a frame's wait, so reading it straight after
    // the signal would be too early.
    time.advanceSeconds(ProgressFeeds::frameInterval);
    EXPECT_DOUBLE_EQ(display.overallProgress(), 0.5);
    pull(&FolderPullEvents::pullFinished);
    EXPECT_TRUE(panel.isShowingCompletion()); // the pull's end is confirmed before the panel moves on
    time.advanceSeconds(ProgressDisplay::completionSeconds);
    // The library update was never ended, yet it does not come back once the pull that replaced it
    // is confirmed.
    EXPECT_TRUE(current().isEmpty());
}

TEST_F(ProgressFeedsTest, SongsFromANearbyDeviceTakeThePanelFromAFolderPullAndEndApart)
{
    pull(&FolderPullEvents::pullStarted);
    emit nearby.receivingFilesStarted();
    time.runPending();
    EXPECT_EQ(current(), nearbyImport);
    EXPECT_EQ(panel.subtitleLabel()->isHidden(), false);
    emit nearby.receivingFilesProgressed(0.25);
    time.advanceSeconds(ProgressFeeds::frameInterval);
    EXPECT_DOUBLE_EQ(display.overallProgress(), 0.25);
    // The pull is still running and keeps reporting, but its event no longer holds the panel, so
    // 0.9 must not reach the ring.
    emit pulls.pullProgressed(0.9);
    time.advanceSeconds(ProgressFeeds::frameInterval);
    EXPECT_DOUBLE_EQ(display.overallProgress(), 0.25) << "the pull's ring is not the import's";

    // The import's menu cancels it.
    ASSERT_TRUE(panel.menuButton()->menu());
    ASSERT_EQ(panel.menuButton()->menu()->actions().size(), 1);
    // Triggering the action only calls the cancel callback. The event itself ends with
    // receivingFilesStopped below.
    panel.menuButton()->menu()->actions().front()->trigger();
    EXPECT_EQ(cancelled, 1);

    emit nearby.receivingFilesStopped();
    time.runPending();
    EXPECT_TRUE(panel.isShowingCompletion());
    time.advanceSeconds(ProgressDisplay::completionSeconds);
    EXPECT_TRUE(current().isEmpty());
    // The pull lost the panel long ago, so its end must neither bring its event back nor leave
    // another one showing.
    pull(&FolderPullEvents::pullFinished);
    EXPECT_TRUE(current().isEmpty()) << "each ends its own event";
}

// Lyrics searches and the walks of a folder about to be pulled show while any of them runs; overlapping
// ones share one event, which ends with the last.
TEST_F(ProgressFeedsTest, LyricsAndFolderSearchesShowWhileAnyRuns)
{
    // The fixture does not follow lyrics, so the test connects its own events object.
    LyricsEvents lyrics;
    feeds.followLyrics(lyrics);
    struct Case {
        const char* name;
        std::function<void()> start;
        std::function<void()> end;
        QString event;
    };
    const std::vector<Case> cases = {
        {"lyrics", [&] { Q_EMIT lyrics.searchStarted(); }, [&] { Q_EMIT lyrics.searchEnded(); },
         ProgressEvent::lyricsSearch().id()},
        {"folder", [&] { feeds.folderSearchStarted(); }, [&] { feeds.folderSearchEnded(); },
         ProgressEvent::downloadFinding().id()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two starts and three ends trace the count: 2 running, 1 after the first end, 0 after the
        // second, and still 0 after the third. Were it to fall to -1, the next start would only
        // bring it back to 0 and show nothing, which the lyrics search at the end of this test
        // would reveal.
        c.start();
        c.start();
        time.runPending();
        EXPECT_EQ(current(), c.event);
        c.end();
        // The second gives an event that was wrongly ended time to leave the panel before the
        // check.
        time.advanceSeconds(1);
        EXPECT_EQ(current(), c.event) << "one search still runs";
        c.end();
        c.end(); // an end nothing began changes nothing
        time.advanceSeconds(1);
        EXPECT_TRUE(current().isEmpty());
    }
    // A lyrics search takes the panel from a folder walk at once.
    feeds.folderSearchStarted();
    Q_EMIT lyrics.searchStarted();
    // Read without running pending work: the change of event happens within the signal itself.
    EXPECT_EQ(current(), ProgressEvent::lyricsSearch().id());
}

TEST_F(ProgressFeedsTest, TransferProgressMovesTheRingOncePerFrameToTheLatestValue)
{
    emit nearby.receivingFilesStarted();
    time.runPending();
    // What the panel itself has waiting (its opening's end) is not the feed's.
    const std::size_t before = time.pendingCount();
    // The signals are emitted from another thread, as a transport would. All 300 must fold into
    // one pending move, whose value is 300 / 300.0 * 0.6 = 0.6.
    std::thread transport([this] {
        for (int step = 1; step <= 300; ++step)
            emit nearby.receivingFilesProgressed(step / 300.0 * 0.6);
    });
    transport.join();
    EXPECT_EQ(time.pendingCount(), before + 1u);
    time.advanceSeconds(ProgressFeeds::frameInterval);
    EXPECT_DOUBLE_EQ(display.overallProgress(), 0.6);
}

TEST_F(ProgressFeedsTest, ThePanelShowsTheEventItIsGivenAndConfirmsItsEnd)
{
    // The title holds markup on purpose: it must come back from the panel character for character.
    ProgressEvent titled{QStringLiteral("<b>Kitchen</b>"), std::nullopt, true, false, nullptr, false, true};
    display.show(titled, true);
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(panel.title(), QStringLiteral("<b>Kitchen</b>"));
    EXPECT_TRUE(panel.subtitleLabel()->isHidden());
    EXPECT_TRUE(panel.menuButton()->isHidden());
    display.setProgress(0.3);

    // An event applied during a confirmation hides the checkmark at once.
    display.finish(titled);
    EXPECT_TRUE(panel.isShowingCompletion());
    EXPECT_EQ(panel.title(), VeskKitCore::localizedString(QStringLiteral("Import.Progress.AllDone"), QStringLiteral("Import")));
    display.show(ProgressEvent::libraryUpdate(), true);
    EXPECT_FALSE(panel.isShowingCompletion());
    // Waiting past the confirmation's length shows that its end, due from the finish above, does
    // not take away the event shown since.
    time.advanceSeconds(ProgressDisplay::completionSeconds + 1);
    EXPECT_EQ(current(), libraryUpdate);

    // Covered by a full-screen view, the panel is tucked away, and back when it goes.
    display.dismiss(true);
    EXPECT_TRUE(panel.isHidden());
    EXPECT_TRUE(panel.isPresented());
    display.dismiss(false);
    EXPECT_FALSE(panel.isHidden());
    display.finish(ProgressEvent::libraryUpdate());
    time.advanceSeconds(1);
    EXPECT_TRUE(panel.isHidden());
    EXPECT_FALSE(panel.isPresented());
}

} // namespace
