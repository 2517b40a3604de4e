// Up Next and the full-screen player follow the queue; the toast and idle controls go in their time.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/Bar/QueuedSongsToast.h"
#include "Tolva/Player/Bar/RegularPlayerBar.h"
#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/FullScreen/PlayerBackdrop.h"
#include "Tolva/Player/Lyrics/LyricsPanel.h"
#include "Tolva/Player/PlayerPages.h"
#include "Tolva/Player/PlayerStateHub.h"
#include "Tolva/Player/UpNext/UpNextList.h"
#include "Tolva/Player/Visualizer/VisualizerView.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QLabel>
#include <QTest>

#include <optional>
#include <set>

using namespace Tolva;

namespace {

// Drives the Up Next list, the toast and the full-screen player through the fixture's player and
// queue, and checks what they show. Tests that change the queue call settle() before reading the
// model, so that the change has reached the list. Timeouts are crossed by advancing the fixture's
// time, with a check on either side of the limit. Pictures are prepared in the background, so
// those tests first wait for that work and then settle to let the result arrive.
class UpNextScreensTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    // Reads every row through data(), section headers included, so a comparison covers the
    // headers, the songs and their order at once.
    QStringList shownTitles(const UpNextModel& model)
    {
        QStringList titles;
        for (int row = 0; row < model.rowCount(); ++row)
            titles << model.index(row).data().toString();
        return titles;
    }
};

} // namespace

TEST_F(UpNextScreensTest, TheListFollowsSkipsAddsAndRepeat)
{
    const SongList list = songs(4);
    playQueue(list);
    UpNextList view(player);
    settle();
    UpNextModel& model = *view.model();
    // Song 0 is playing and so is not listed; only what comes after it is.
    EXPECT_EQ(shownTitles(model), (QStringList{QStringLiteral("Playing After"), QStringLiteral("Song 1"), QStringLiteral("Song 2"),
                                               QStringLiteral("Song 3")}));
    player->skipToNext();
    settle();
    // Song 1 is now current, which leaves the header, Song 2 and Song 3.
    EXPECT_EQ(model.rowCount(), 3);
    // The song goes straight after the current one and gets its own section ahead of the rest. The
    // queue is now Song 0, Song 1, Extra, Song 2, Song 3.
    player->addToQueue({source->add(QStringLiteral("Extra"))}, true);
    settle();
    EXPECT_EQ(shownTitles(model).mid(0, 2), (QStringList{QStringLiteral("Added"), QStringLiteral("Extra")}));
    queue->setRepeatMode(RepeatMode::one);
    settle();
    EXPECT_EQ(shownTitles(model), (QStringList{QStringLiteral("Repeating This Song"), QStringLiteral("Song 1")}));
    queue->setRepeatMode(RepeatMode::off);
    // With Extra the queue holds five songs, so 4 is the last position, and with repeat off
    // nothing follows it.
    queue->skipTo(4);
    settle();
    EXPECT_TRUE(model.isEmpty()) << shownTitles(model).join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(view.emptyLabel()->isHidden());
}

TEST_F(UpNextScreensTest, MovesGoThroughTheQueueAndADropPastTheLastSongPutsItLast)
{
    playQueue(songs(5));
    UpNextList view(player);
    settle();
    UpNextModel& model = *view.model();
    // Rows: header, Song 1, Song 2, Song 3, Song 4.
    EXPECT_TRUE(model.move(1, model.rowCount()));
    settle();
    EXPECT_EQ(PlaybackTesting::titles(queue->active()),
              (QStringList{QStringLiteral("Song 0"), QStringLiteral("Song 2"), QStringLiteral("Song 3"), QStringLiteral("Song 4"),
                           QStringLiteral("Song 1")}));
    // The last row is worked out from the row count because row 0 is the header, not a song.
    EXPECT_EQ(model.index(model.rowCount() - 1).data().toString(), QStringLiteral("Song 1"));
    // The second argument is the row to land in front of, so 1 puts the song directly under the
    // header.
    EXPECT_TRUE(model.move(4, 1)); // the last row back to the first
    settle();
    EXPECT_EQ(PlaybackTesting::titles(queue->active()).at(1), QStringLiteral("Song 1"));
    // Landing in front of row 3 is where row 2 already sits, so nothing moves and the call reports
    // false.
    EXPECT_FALSE(model.move(2, 3)); // onto itself
    model.remove(1);
    settle();
    EXPECT_EQ(queue->active().size(), 4u);
    // Row 1 held Song 1 until it was removed, so the same row now plays Song 2.
    model.play(1);
    settle();
    EXPECT_EQ(queue->currentSong()->title(), QStringLiteral("Song 2"));
}

TEST_F(UpNextScreensTest, TheToastTellsOfAddedSongsAndGoesAfterItsTimeOrAClick)
{
    QWidget window;
    window.resize(800, 600);
    QueuedSongsToast toast(&window);
    // A child widget counts as visible only while its window is shown, so without this the
    // isVisible checks would fail.
    window.show();
    toast.present(songs(1));
    EXPECT_TRUE(toast.isVisible());
    EXPECT_TRUE(toast.text().contains(QStringLiteral("Song 0")));
    time.advanceSeconds(2.0);
    toast.present(songs(3));
    EXPECT_TRUE(toast.text().startsWith(QStringLiteral("3 songs")));
    // Four seconds after the first presentation but only two after the second.
    time.advanceSeconds(2.0);
    EXPECT_TRUE(toast.isVisible()); // the second presentation started the wait again
    // 3.3 seconds after the second presentation, so the toast's time lies between 2 and 3.3
    // seconds.
    time.advanceSeconds(1.3);
    EXPECT_FALSE(toast.isVisible());
    toast.present(songs(1));
    // No time has passed since this presentation, so the click alone must hide it.
    QTest::mouseClick(&toast, Qt::LeftButton);
    EXPECT_FALSE(toast.isVisible());
}

TEST_F(UpNextScreensTest, TheFullScreenPlayerHidesItsControlsWhenIdleAndClosesOnEscape)
{
    FullScreenPlayer page(player);
    page.resize(1440, 900);
    page.show();
    page.pointerMoved();
    EXPECT_FALSE(page.areControlsHidden());
    time.advanceSeconds(2.0);
    page.pointerMoved();
    // Four seconds have passed in all, but only two since the pointer last moved, so the controls
    // stay.
    time.advanceSeconds(2.0);
    EXPECT_FALSE(page.areControlsHidden());
    // 2.5 seconds without movement is past the limit, which therefore lies between 2 and 2.5
    // seconds.
    time.advanceSeconds(0.5);
    EXPECT_TRUE(page.areControlsHidden());
    EXPECT_TRUE(page.controls()->isHidden());
    page.pointerMoved();
    EXPECT_FALSE(page.areControlsHidden());

    page.showLyrics(true);
    EXPECT_FALSE(page.lyricsPanel()->isHidden());
    // The artwork makes room for the panel instead of lying under it.
    EXPECT_LT(page.artworkRect().right(), page.lyricsPanel()->geometry().left());
    // Lyrics and Up Next are not shown together; opening one puts the other away.
    page.showUpNext(true);
    EXPECT_TRUE(page.lyricsPanel()->isHidden());

    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_FALSE(page.isVisible());
}

TEST_F(UpNextScreensTest, TheVisualiserCoversTheArtworkWhetherTheControlsShowOrNot)
{
    FullScreenPlayer page(player);
    page.resize(1200, 800);
    page.show();
    page.showVisualizer(true);
    page.pointerMoved();
    ASSERT_FALSE(page.areControlsHidden());
    // artworkRect has fractional edges; toAlignedRect gives the smallest whole-pixel rectangle
    // that contains it, which the visualiser must match exactly.
    EXPECT_EQ(page.visualizer()->geometry(), page.artworkRect().toAlignedRect());
    // Idle, the controls hide and the artwork grows into their room: the visualiser grows with it.
    time.advanceSeconds(3.0);
    ASSERT_TRUE(page.areControlsHidden());
    EXPECT_EQ(page.visualizer()->geometry(), page.artworkRect().toAlignedRect());
    page.pointerMoved();
    EXPECT_EQ(page.visualizer()->geometry(), page.artworkRect().toAlignedRect());
    page.showVisualizer(false);
}

TEST_F(UpNextScreensTest, TheBackdropIsMadeOffTheGuiThreadForTheNewestArtworkOnly)
{
    QImage large(1200, 900, QImage::Format_RGB32);
    large.fill(QColor(200, 60, 30));
    const QImage made = PlayerBackdrop::make(large);
    // The picture is halved with its 4:3 shape kept. The 300 by 300 one below keeps its size, so
    // small pictures are not enlarged.
    EXPECT_EQ(made.size(), QSize(600, 450));
    EXPECT_TRUE(PlayerBackdrop::make(QImage()).isNull());

    FullScreenPlayer page(player);
    QImage blue(300, 300, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // Two covers are set without waiting between them, so the work for the first may finish after
    // it has been replaced. The sizes tell them apart: 600 by 450 for the first, 300 by 300 for
    // the second.
    page.setArtwork(large);
    page.setArtwork(blue);
    EXPECT_TRUE(page.backdrop().isNull()); // not made on the GUI thread
    // Waiting finishes the background work; settle() then lets its result reach the page. Both are
    // needed, in this order.
    VeskKitCore::waitForBackgroundWork();
    settle();
    ASSERT_FALSE(page.backdrop().isNull());
    EXPECT_EQ(page.backdrop().size(), QSize(300, 300)); // the blue one, not the one it replaced
    // Compares channels, not an exact colour, so the test does not depend on how the backdrop is
    // treated. The replaced cover has more red than blue and would fail.
    const QColor centre = page.backdrop().pixelColor(150, 150);
    EXPECT_GT(centre.blue(), centre.red());
    // An empty picture clears the backdrop at once, with no background work to wait for.
    page.setArtwork(QImage());
    EXPECT_TRUE(page.backdrop().isNull());
}

TEST_F(UpNextScreensTest, ASongWithoutArtworkClearsTheLastCoverAndShowsTheMissingArtworkPicture)
{
    // The window's loader answers a song that has no artwork with an empty picture, so the covers
    // shown for the song before (bar, backdrop, full-screen artwork) give way.
    const PlayerHubServices hub = playerHubServices(std::weak_ptr<HybridPlayer>(player), {});
    ASSERT_TRUE(hub.loadArtwork);
    // The optional separates no answer yet from an answer that is an empty picture; a plain QImage
    // would look the same in both cases.
    std::optional<QImage> answer;
    hub.loadArtwork(songs(1).front(), [&answer](const QImage& image) { answer = image; });
    VeskKitCore::waitForBackgroundWork();
    settle();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isNull());

    FullScreenPlayer page(player);
    page.resize(900, 700);
    page.show();
    QImage blue(300, 300, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // The blue cover is replaced before its backdrop can arrive, so a late result must not bring
    // it back.
    page.setArtwork(blue);
    page.setArtwork(QImage());
    VeskKitCore::waitForBackgroundWork();
    settle();
    EXPECT_TRUE(page.backdrop().isNull());
    // The artwork's place shows a drawn picture, not a flat fill.
    const QImage shown = page.grab().toImage();
    // Drawn in by 16 pixels on each side, so that the edges and whatever surrounds the artwork add
    // no colours of their own.
    const QRect box = page.artworkRect().toAlignedRect().adjusted(16, 16, -16, -16);
    std::set<QRgb> colours;
    for (int y = box.top(); y < box.bottom(); y += 3)
        for (int x = box.left(); x < box.right(); x += 3)
            colours.insert(shown.pixel(x, y));
    // A flat fill would give a single colour over the sampled grid, which takes every third pixel
    // in both directions.
    EXPECT_GT(colours.size(), 2u);
}
