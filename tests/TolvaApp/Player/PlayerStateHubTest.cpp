// The player bar follows the player: labels, time only while playing and shown, seeks shown at once.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/Bar/RegularPlayerBar.h"
#include "Tolva/Player/PlayerMaths.h"
#include "Tolva/Player/PlayerStateHub.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Graphics/MenuItem.h"

#include <QMenu>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

using namespace Tolva;

namespace {

// Joins a real player and queue to a RegularPlayerBar through a PlayerStateHub, then checks what
// the bar shows and what its controls do to the player and the queue. Changes to the player and
// the queue are followed by settle, which runs the pending work on virtual time before the bar is
// read. Playback time moves by hand in three steps: set the position, advance the virtual clock,
// then fire the time observers as a frame tick would. The position and the clock have to move
// together, because a jump between them counts as a seek.
class PlayerStateHubTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    // The hub becomes a child of the bar, which therefore owns it; that is also why tests can find
    // it with findChild. A player in the passed services is overwritten by the fixture's.
    PlayerStateHub* makeHub(PlayerHubServices extra = {})
    {
        extra.player = player;
        auto* hub = new PlayerStateHub(&bar, &bar, &bar, std::move(extra));
        hub->setUp();
        settle();
        return hub;
    }
    RegularPlayerBar bar;
};

} // namespace

TEST_F(PlayerStateHubTest, WithNothingPlayingTheBarSaysSoAndOnlyPlayStaysEnabled)
{
    bool libraryAsked = false;
    PlayerHubServices services;
    // Play stays enabled with no song only because the library reports that it has songs. The flag
    // proves that the hub really asked.
    services.libraryIsEmpty = [&libraryAsked] {
        libraryAsked = true;
        return false;
    };
    makeHub(services);
    EXPECT_TRUE(libraryAsked);
    EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Nothing playing"));
    EXPECT_FALSE(bar.isTimeSliderVisible());
    EXPECT_TRUE(bar.artistAlbumContainer()->isHidden());
    // The element type is spelled out so that every button converts to QWidget*.
    for (QWidget* control : std::initializer_list<QWidget*>{bar.previousButton(), bar.nextButton(), bar.shuffleButton(),
                                                            bar.repeatButton(), bar.likeButton(), bar.menuButton()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(bar.playPauseButton()->isEnabled());
    EXPECT_EQ(bar.timeElapsedLabel()->text(), QStringLiteral("0:00"));
    EXPECT_EQ(bar.timeRemainingLabel()->text(), QStringLiteral("-0:00"));
}

TEST_F(PlayerStateHubTest, AnEmptyLibraryDisablesPlayToo)
{
    PlayerHubServices services;
    services.libraryIsEmpty = [] { return true; };
    makeHub(services);
    EXPECT_FALSE(bar.playPauseButton()->isEnabled());
}

TEST_F(PlayerStateHubTest, TheCurrentSongFillsTheLabelsAndABlankArtistHidesItsButton)
{
    Song::Parameters p;
    // Both artist names consist of spaces, so neither offers any text for the button: whitespace
    // has to count as missing.
    p.title = QStringLiteral("Tune");
    p.artistName = QStringLiteral("   ");
    p.albumArtistName = QStringLiteral("  ");
    p.albumTitle = QStringLiteral("Record");
    p.playbackDuration = 180;
    p.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/tune.mp3"));
    auto song = std::make_shared<Song>(p);
    // The source's add is used with a title and a duration, so a song with blank artists is
    // registered by hand under its identifier.
    source->songs[song->identifier()] = song;
    makeHub();
    playQueue({song});
    EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Tune"));
    EXPECT_TRUE(bar.artistButton()->isHidden());
    // With only the album left there is nothing to separate, yet the container has to stay for the
    // album button.
    EXPECT_TRUE(bar.artistAlbumSeparator()->isHidden());
    EXPECT_FALSE(bar.albumButton()->isHidden());
    EXPECT_FALSE(bar.artistAlbumContainer()->isHidden());
    EXPECT_TRUE(bar.isTimeSliderVisible());
    EXPECT_TRUE(bar.nextButton()->isEnabled());
    EXPECT_TRUE(bar.isShowingPlaying());
    EXPECT_EQ(bar.timeRemainingLabel()->text(), QStringLiteral("-3:00"));
}

TEST_F(PlayerStateHubTest, TheTimeFollowsOnlyWhilePlayingAndShownAndLabelsChangeOnceASecond)
{
    makeHub();
    EXPECT_FALSE(bar.isVisible());
    playQueue(songs(2));
    EXPECT_FALSE(bar.findChild<PlayerStateHub*>()->isFollowingTime()); // not shown
    bar.show();
    PlayerStateHub* hub = bar.findChild<PlayerStateHub*>();
    EXPECT_TRUE(hub->isFollowingTime());

    // The clock moves a full second here, so the label may change: 59.9 truncates to 0:59, and 180
    // - 59.9 to -2:00.
    player->setCurrentPlaybackTime(59.9);
    time.advanceSeconds(1.0);
    player->fireTimeObservers();
    EXPECT_EQ(bar.timeElapsedLabel()->text(), QStringLiteral("0:59"));
    EXPECT_EQ(bar.timeRemainingLabel()->text(), QStringLiteral("-2:00"));
    // The label waits for a second of clock time since its last change, not for the displayed
    // second to turn. Only 0.5 s have passed, so 60.4 still reads 0:59. After the next 0.5 s it
    // goes straight to 1:01 and 1:00 is never shown.
    player->setCurrentPlaybackTime(60.4); // played on
    time.advanceSeconds(0.5);
    player->fireTimeObservers();
    EXPECT_EQ(bar.timeElapsedLabel()->text(), QStringLiteral("0:59")); // within the second
    EXPECT_NEAR(bar.timeSliderBar()->currentProgress(), 60.4 / 180.0, 1e-6); // the slider follows every frame
    player->setCurrentPlaybackTime(61.0);
    time.advanceSeconds(0.5);
    player->fireTimeObservers();
    EXPECT_EQ(bar.timeElapsedLabel()->text(), QStringLiteral("1:01"));

    player->pause();
    settle();
    // Pausing and hiding each stop the following on their own, and with it the player's timer, so
    // an idle or unseen bar causes no wake-ups.
    EXPECT_FALSE(hub->isFollowingTime());
    EXPECT_FALSE(player->hasActiveTimer());
    player->play();
    settle();
    EXPECT_TRUE(hub->isFollowingTime());
    bar.hide();
    EXPECT_FALSE(hub->isFollowingTime());
    EXPECT_FALSE(player->hasActiveTimer());
}

TEST_F(PlayerStateHubTest, ASeekAPauseOrAResumeShowsTheNewPositionAtOnce)
{
    makeHub();
    playQueue(songs(1));
    bar.show();
    player->setCurrentPlaybackTime(10.0);
    time.advanceSeconds(1.0);
    player->fireTimeObservers();
    ASSERT_EQ(bar.timeElapsedLabel()->text(), QStringLiteral("0:10"));

    // Seeks made past the bar's own slider, well within a second of the last label.
    const struct {
        double to;
        const char* shown;
    } seeks[] = {{42.0, "0:42"}, {5.5, "0:05"}};
    // A jump that the clock cannot explain is a seek and skips the wait of a second: 10 to 42 in
    // 0.25 s, then backwards to 5.5.
    for (const auto& seek : seeks) {
        player->setCurrentPlaybackTime(seek.to);
        time.advanceSeconds(0.25);
        player->fireTimeObservers();
        EXPECT_EQ(bar.timeElapsedLabel()->text(), QString::fromLatin1(seek.shown)) << seek.to;
    }

    player->setCurrentPlaybackTime(6.1); // played on: no seek, still within the second
    time.advanceSeconds(0.6);
    player->fireTimeObservers();
    EXPECT_EQ(bar.timeElapsedLabel()->text(), QStringLiteral("0:05"));
    // Pausing refreshes the label at once, from 6.1 to 0:06. Otherwise it would stay a second
    // behind for as long as the pause lasts.
    player->pause();
    settle();
    EXPECT_EQ(bar.timeElapsedLabel()->text(), QStringLiteral("0:06"));

    player->setCurrentPlaybackTime(70.0); // while paused nothing follows the time
    time.advanceSeconds(0.3);
    player->play();
    settle();
    // Resuming reads the position afresh: 70 s is 1:10, and 180 - 70 = 110 s is -1:50.
    EXPECT_EQ(bar.timeElapsedLabel()->text(), QStringLiteral("1:10"));
    EXPECT_EQ(bar.timeRemainingLabel()->text(), QStringLiteral("-1:50"));
}

TEST_F(PlayerStateHubTest, SettingUpTwiceOrAgainWithANewHubLeavesOneHubAndOneHandlerEach)
{
    PlayerStateHub* first = makeHub();
    first->setUp();
    // A QPointer turns null when its object is destroyed, so it can tell that setting up the new
    // hub deleted the old one.
    QPointer<PlayerStateHub> old(first);
    int artworkRequests = 0;
    PlayerHubServices services;
    services.loadArtwork = [&artworkRequests](const SongPtr&, std::function<void(const QImage&)>) { ++artworkRequests; };
    makeHub(services);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(bar.findChildren<PlayerStateHub*>().size(), 1);
    // Setting up may itself ask for artwork, so the count restarts here. One song starting must
    // then cause exactly one request; a handler connected twice would make it two.
    artworkRequests = 0;
    playQueue(songs(2));
    EXPECT_EQ(artworkRequests, 1);
}

TEST_F(PlayerStateHubTest, ReleasingTheTimeSliderSeeksAndCancellingDoesNot)
{
    bar.resize(1000, 64);
    bar.show();
    makeHub();
    playQueue(songs(1, 200));
    ProgressSliderBar* slider = bar.timeSliderBar();
    // In absolute mode the press itself moves the progress to the pointer. In relative mode a
    // press without travel would leave it where it was.
    slider->setRelative(false);
    // Lets Qt handle its pending events, so that the layout is done before the track's rectangle
    // is read.
    QTest::qWait(0);
    const QPoint quarter(static_cast<int>(slider->trackRect().left() + slider->trackRect().width() / 4), slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, quarter);
    EXPECT_TRUE(bar.findChild<PlayerStateHub*>()->isScrubbing());
    // While the slider is held the playback time must not drive it, or each tick would pull it
    // away from the pointer.
    EXPECT_FALSE(bar.findChild<PlayerStateHub*>()->isFollowingTime());
    // The press lands on a whole pixel, so the target is read back from the slider and is only
    // near 200 / 4 = 50. The label has to preview this position before any seek happens.
    const double sought = slider->currentProgress() * 200;
    EXPECT_NEAR(sought, 50.0, 1.0);
    EXPECT_EQ(bar.timeElapsedLabel()->text(), PlayerMaths::timeLabels(sought, 200).elapsed);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, quarter);
    EXPECT_NEAR(player->currentPlaybackTime(), sought, 1e-6);
    EXPECT_TRUE(bar.findChild<PlayerStateHub*>()->isFollowingTime());

    // A drag that wanders far off the bar is cancelled: no seek.
    QTest::mousePress(slider, Qt::LeftButton, {}, quarter);
    // Moves the progress well away from the playback position first, so that the cancelled drag
    // has something to give back.
    QTest::mouseMove(slider, quarter + QPoint(slider->width() / 2, 0));
    // Three heights above the bar is beyond the 1.2 heights that a drag may stray. Scrubbing ends
    // here, with the button still down.
    QTest::mouseMove(slider, QPoint(quarter.x(), -slider->height() * 3));
    EXPECT_FALSE(bar.findChild<PlayerStateHub*>()->isScrubbing());
    EXPECT_NEAR(player->currentPlaybackTime(), sought, 1e-6);
    time.advanceSeconds(0.2);
    EXPECT_NEAR(slider->currentProgress(), sought / 200, 0.01); // back to where playback is
}

TEST_F(PlayerStateHubTest, TheVolumeBarShowsAndSetsThePlayersVolume)
{
    bar.resize(1000, 64);
    bar.show();
    // Set before the hub exists, so the bar has to read the volume during setup and cannot count
    // on a change notification.
    player->setVolume(0.3f);
    makeHub();
    ProgressSliderBar* volume = bar.volumeBar();
    EXPECT_NEAR(volume->currentProgress(), 0.3, 1e-6);
    // An x of 75 means 0.75 only for the track's present geometry; another width or inset needs
    // another x.
    QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(75, volume->height() / 2));
    QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(75, volume->height() / 2));
    EXPECT_NEAR(player->volume(), 0.75f, 1e-6);
    // One press of the arrow key is a step of 0.05, from 0.75 to 0.70.
    QTest::keyClick(volume, Qt::Key_Left);
    EXPECT_NEAR(player->volume(), 0.70f, 1e-6);
    // Set elsewhere (the menu's commands, the remote controls): the bar follows.
    player->setVolume(0.2f);
    settle();
    EXPECT_NEAR(volume->currentProgress(), 0.2, 1e-6);
}

// The desktop's bar has no route button: the volume bar's context menu lists the devices, and a
// choice there plays on that device.
TEST_F(PlayerStateHubTest, TheVolumeBarsContextMenuListsTheOutputDevices)
{
    bar.resize(1000, 64);
    bar.show();
    makeHub();
    EXPECT_TRUE(bar.routeButton()->isHidden());
    recorder->setDevices({{QString(), QStringLiteral("Speakers")}, {QStringLiteral("hdmi"), QStringLiteral("HDMI")}});
    ProgressSliderBar* volume = bar.volumeBar();
    const double level = volume->currentProgress();
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(4, 4), volume->mapToGlobal(QPoint(4, 4)));
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // The menu has to open without a nested event loop, or the test would not get past this line.
    QApplication::sendEvent(volume, &byKey);
    auto* menu = bar.findChild<QMenu*>(QStringLiteral("outputDeviceMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[1]->trigger();
    settle();
    EXPECT_EQ(recorder->openedDevice(), QStringLiteral("hdmi"));
    EXPECT_TRUE(volume->toolTip().contains(QStringLiteral("HDMI")));
    // Neither opening the menu nor choosing a device may move the volume.
    EXPECT_DOUBLE_EQ(volume->currentProgress(), level);
    // Triggering an action from code does not close the popup, so it is closed here.
    menu->hide();
}

TEST_F(PlayerStateHubTest, ButtonsChangeTheQueueModesAndTheRepeatCycleHonoursRepeatOne)
{
    makeHub();
    playQueue(songs(3));
    VeskKitCore::Defaults::setBool(false, DefaultsKey::allowsRepeatOne());
    std::vector<RepeatMode> seen;
    // Three clicks from off give all, off, all. The odd number leaves the mode at all, from which
    // the next click can reach one.
    for (int i = 0; i < 3; ++i) {
        bar.repeatButton()->click();
        settle();
        seen.push_back(queue->repeatMode());
        EXPECT_EQ(bar.repeatButton()->isChecked(), queue->repeatMode() != RepeatMode::off);
    }
    EXPECT_EQ(seen, (std::vector<RepeatMode>{RepeatMode::all, RepeatMode::off, RepeatMode::all}));
    // The same hub sees the new value at the next click, so the setting is not fixed at setup.
    VeskKitCore::Defaults::setBool(true, DefaultsKey::allowsRepeatOne());
    bar.repeatButton()->click();
    settle();
    EXPECT_EQ(queue->repeatMode(), RepeatMode::one);
    EXPECT_EQ(bar.repeatButton()->symbol(), QStringLiteral("repeat.1"));
    EXPECT_EQ(bar.repeatButton()->accessibleDescription(), QStringLiteral("Repeat Song"));

    bar.shuffleButton()->click();
    settle();
    EXPECT_TRUE(queue->isShuffleEnabled());
    EXPECT_TRUE(bar.shuffleButton()->isChecked());
}

TEST_F(PlayerStateHubTest, TheMenuIsBuiltAsItOpensFromFactsReadOffTheGuiThread)
{
    int reads = 0;
    PlayerHubServices services;
    services.menuFacts = [&reads](const SongPtr& song) {
        ++reads;
        PlayerMenuFacts facts;
        facts.songIdentifier = song->identifier();
        facts.shuffleableCount = 10;
        return facts;
    };
    PlayerStateHub* hub = makeHub(services);
    playQueue(songs(2));
    // The facts are already there when the song starts, before a menu opens; the hub keeps them
    // for the moment it does.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(hub->menuFacts().songIdentifier, queue->currentSong()->identifier());
    QMenu menu;
    hub->rebuildMenu(&menu);
    ASSERT_FALSE(menu.actions().isEmpty());
    // The submenu of After This Song. With 10 shuffleable songs and no album, artist or playlists,
    // it offers only Shuffle All beyond the two fixed entries.
    QMenu* after = menu.actions().first()->menu();
    ASSERT_NE(after, nullptr);
    QStringList titles;
    for (QAction* action : after->actions())
        if (!action->isSeparator())
            titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Repeat Song"), QStringLiteral("Pause"), QStringLiteral("Shuffle All")}));
    after->actions().at(1)->trigger();
    EXPECT_TRUE(player->isPauseAfterSkipRequested());
    hub->rebuildMenu(&menu);
    // Fetched again through the menu rather than through the earlier pointer, because rebuilding
    // replaces the entries. Pause is now checked since its request is pending.
    EXPECT_TRUE(menu.actions().first()->menu()->actions().at(1)->isChecked());
}

TEST_F(PlayerStateHubTest, AMinimisedWindowStopsTheFrameTickAndRestoringItResumes)
{
    // The bar sits in a window of its own because minimising concerns the top-level window. Qt
    // still reports the widgets of a minimised window as visible, so the bar's visibility alone
    // would not stop the tick.
    QWidget window;
    auto* shown = new RegularPlayerBar(&window);
    window.resize(1000, 80);
    window.show();
    PlayerHubServices services;
    services.player = player;
    auto* hub = new PlayerStateHub(shown, shown, shown, services);
    hub->setUp();
    playQueue(songs(2));
    EXPECT_TRUE(hub->isFollowingTime());
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(hub->isFollowingTime());
    window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(hub->isFollowingTime());
}

TEST_F(PlayerStateHubTest, ArtworkThatArrivesAfterTheSongChangedIsNotShown)
{
    // Keeps each callback instead of answering, so the test decides when and in which order the
    // artwork arrives.
    std::vector<std::pair<SongPtr, std::function<void(const QImage&)>>> requests;
    PlayerHubServices services;
    services.loadArtwork = [&requests](const SongPtr& song, std::function<void(const QImage&)> done) {
        requests.emplace_back(song, std::move(done));
    };
    makeHub(services);
    const SongList list = songs(2);
    playQueue(list);
    ASSERT_EQ(requests.size(), 1u);
    player->skipToNext();
    settle();
    ASSERT_EQ(requests.size(), 2u);
    QImage late(8, 8, QImage::Format_RGB32);
    late.fill(Qt::red);
    requests[0].second(late); // the first song's, too late
    // The second song's artwork is still outstanding, so an empty picture shows that the late one
    // was dropped and not merely replaced.
    EXPECT_TRUE(bar.artwork().isNull());
    QImage current(8, 8, QImage::Format_RGB32);
    current.fill(Qt::green);
    requests[1].second(current);
    EXPECT_EQ(bar.artwork(), current);
    // With no current song left, the last picture must go as well.
    queue->clear();
    settle();
    EXPECT_TRUE(bar.artwork().isNull());
}

TEST_F(PlayerStateHubTest, TheSongsLibrarySectionsSitBetweenWhatComesAfterItAndTheEqualizer)
{
    int built = 0;
    QStringList chosen;
    std::function<void()> tellChanged;
    PlayerHubServices services;
    services.songMenu = [&](const SongPtr& song, std::function<void()> changed) {
        ++built;
        tellChanged = changed;
        VeskKitCore::Menu::Children children;
        for (const QString& title : {QStringLiteral("Play Next"), QStringLiteral("Delete from Library")})
            children.push_back(VeskKitCore::MenuItem::make(title, {}, [&chosen, song, title](VeskKitCore::MenuItem&) {
                chosen << title + QStringLiteral(": ") + song->title().value_or(QString());
            }));
        return VeskKitCore::Menu::make(QString(), std::move(children));
    };
    PlayerStateHub* hub = makeHub(services);
    QMenu menu;
    hub->rebuildMenu(&menu);
    EXPECT_EQ(built, 0); // no song, no song menu
    playQueue(songs(2));
    EXPECT_EQ(built, 0); // built only as the menu opens
    // Opening twice shows that a rebuild replaces the entries: appending them would give more than
    // four titles the second time.
    for (int opening = 0; opening < 2; ++opening) {
        hub->rebuildMenu(&menu);
        QStringList titles;
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                titles << action->text().section(QStringLiteral(" — "), 0, 0);
        ASSERT_EQ(titles.size(), 4) << titles.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(titles.mid(1, 2), (QStringList{QStringLiteral("Play Next"), QStringLiteral("Delete from Library")}));
        EXPECT_EQ(titles.last(), QStringLiteral("Equalizer"));
    }
    // One build for each opening with a song; the first rebuild, with nothing playing, does not
    // count.
    EXPECT_EQ(built, 2);
    // The index counts separators: After This Song is 0, a separator is 1, and Play Next is 2.
    menu.actions().at(2)->trigger();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Play Next: Song 0")});
    ASSERT_TRUE(tellChanged);
    // The current song stays the same, so the changed callback is what tells the hub to read the
    // title again.
    queue->currentSong()->setTitle(QStringLiteral("Renamed"));
    tellChanged();
    EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Renamed"));
}

TEST_F(PlayerStateHubTest, ALongTitleScrollsAsAMarqueeOnlyWhileShownAndNeverWithReducedMotion)
{
    SongList list{source->add(QStringLiteral("A Very Long Title That Keeps Going Well Past The Edge Of Any Player Bar"), 200),
                  source->add(QStringLiteral("Short"), 200)};
    // Narrow enough that the first title cannot fit, which is what makes the label scroll.
    bar.resize(650, bar.height());
    bar.show();
    makeHub();
    playQueue(list);
    MarqueeLabel* title = bar.titleLabel();
    EXPECT_EQ(title->text(), list.front()->title().value_or(QString()));
    // Screen readers get the whole title, however little of it is in view.
    EXPECT_EQ(title->accessibleName(), title->text());
    EXPECT_TRUE(title->isScrolling());
    // isScrolling tells whether the text needs to move, isAnimating whether its timer runs. Hiding
    // the bar has to stop the second, and showing it again has to start it without a new title.
    EXPECT_TRUE(title->isAnimating());
    bar.hide();
    EXPECT_FALSE(title->isAnimating()); // a hidden bar runs no timer
    bar.show();
    EXPECT_TRUE(title->isAnimating());
    player->skipToNext();
    settle();
    EXPECT_EQ(title->text(), QStringLiteral("Short"));
    EXPECT_FALSE(title->isAnimating());
    title->setPlainLabel(true); // reduced motion
    EXPECT_FALSE(title->isScrolling());
}
