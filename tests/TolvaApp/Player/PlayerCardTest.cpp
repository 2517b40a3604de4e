// The player card: song, volume and route follow the player; rows and artwork fit where the settings place them.
#include "PlayerScreensFixture.h"

#include "Tolva/Compact/CompactPlayerScreen.h"
#include "Tolva/Player/Bar/PlayerCard.h"
#include "Tolva/Player/FullScreen/ArtworkPinch.h"
#include "Tolva/Player/FullScreen/PaintTransformEffect.h"
#include "TolvaUI/Theme/Theme.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Tolva;

namespace {
class PlayerCardTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    // The compact player, expanded on two playing songs, and its card.
    PlayerCard* openCard(CompactPlayerScreen& screen)
    {
        screen.resize(400, 760);
        screen.show();
        playQueue(songs(2));
        screen.setExpansionProgress(1.0, true);
        settle();
        return screen.expandedCard();
    }
    // Two devices: the default (named) and a USB one.
    void offerTwoDevices()
    {
        recorder->setDevices({{QString(), QStringLiteral("Speakers")}, {QStringLiteral("usb"), QStringLiteral("USB DAC")}});
    }
};
} // namespace

TEST_F(PlayerCardTest, TheExpandedCompactPlayerShowsTheSongAndItsVolumeBarSetsThePlayersVolume)
{
    CompactPlayerScreen screen(player);
    screen.resize(400, 760);
    screen.show();
    playQueue(songs(3));
    EXPECT_EQ(screen.expandedCard(), nullptr); // made when first expanded
    screen.setExpansionProgress(1.0, true);
    PlayerCard* card = screen.expandedCard();
    ASSERT_NE(card, nullptr);
    settle();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Song 0"));
    EXPECT_TRUE(card->isShowingPlaying());
    EXPECT_GT(card->artworkRect().width(), 100);

    player->setVolume(0.4f);
    ProgressSliderBar* volume = card->volumeBar();
    volume->setCurrentProgress(player->volume());
    QTest::keyClick(volume, Qt::Key_Right);
    EXPECT_NEAR(player->volume(), 0.45f, 1e-6);
    EXPECT_NEAR(VeskKitCore::Defaults::doubleFor(DefaultsKey::macVolume()).value_or(-1), 0.45, 1e-6); // as the menu stores it
    EXPECT_EQ(card->shownVolumeSymbol(), QStringLiteral("speaker.wave.2.fill"));
    QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(volume->width() / 10, volume->height() / 2));
    QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(volume->width() / 10, volume->height() / 2));
    EXPECT_NEAR(player->volume(), 0.1f, 0.02);
    EXPECT_EQ(card->shownVolumeSymbol(), QStringLiteral("speaker.wave.1.fill"));

    card->nextButton()->click();
    settle();
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Song 1"));
    screen.setExpansionProgress(0.0, true);
    EXPECT_FALSE(card->isVisible());
}

// "compactPlayerGravity" places the transport among the song's details and the time row, and the
// volume row among the utility row and the foot; other values place them as 0 does.
TEST_F(PlayerCardTest, TheTransportAndVolumeRowSitWhereTheGravitySettingSays)
{
    struct Case {
        qint64 gravity;
        int transportIndex;
        bool volumeLast;
    };
    const Case cases[] = {{0, 0, false}, {1, 1, true}, {2, 2, true}, {3, 0, false}, {-1, 0, false}};
    PlayerCard card;
    card.resize(400, 760);
    card.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gravity);
        VeskKitCore::Defaults::setInteger(c.gravity, DefaultsKey::compactPlayerGravity());
        settle();
        EXPECT_EQ(card.topStack()->indexOf(card.transportControlView()), c.transportIndex);
        const int volumeAt = card.bottomStack()->indexOf(card.volumeContainer());
        EXPECT_EQ(volumeAt, c.volumeLast ? card.bottomStack()->count() - 1 : 0);
        EXPECT_EQ(PlayerCard::controlPlacement(c.gravity).transportIndex, c.transportIndex);
        // The order on screen follows: the transport above the title at 0, under the time row at 2.
        card.layout()->activate();
        const int transportY = card.transportControlView()->geometry().top();
        const int titleY = card.songInfoContainer()->geometry().top();
        EXPECT_EQ(transportY < titleY, c.transportIndex == 0);
    }
    // Another setting's change leaves the card as it is.
    VeskKitCore::Defaults::setInteger(2, DefaultsKey::compactPlayerGravity());
    settle();
    card.topStack()->removeWidget(card.transportControlView());
    card.topStack()->insertWidget(0, card.transportControlView());
    VeskKitCore::Defaults::setBool(true, DefaultsKey::allowsRepeatOne());
    settle();
    EXPECT_EQ(card.topStack()->indexOf(card.transportControlView()), 0);
}

// "compactPlayerLikeButton" puts the like button in the route button's place; the volume row then
// stands for the route button: its symbol, and a tap on it opening the output devices.
TEST_F(PlayerCardTest, TheLikeButtonSettingSwapsTheRouteButtonAndTheVolumeRowStandsInForIt)
{
    CompactPlayerScreen screen(player);
    PlayerCard* card = openCard(screen);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->routeButton()->isHidden());
    EXPECT_TRUE(card->likeButton()->isHidden());
    player->setVolume(0.9f);
    card->volumeBar()->setCurrentProgress(0.9);
    EXPECT_EQ(card->shownVolumeSymbol(), QStringLiteral("speaker.wave.3.fill"));

    VeskKitCore::Defaults::setBool(true, DefaultsKey::compactPlayerLikeButton());
    settle();
    EXPECT_TRUE(card->routeButton()->isHidden());
    EXPECT_FALSE(card->likeButton()->isHidden());
    EXPECT_EQ(card->shownVolumeSymbol(), QStringLiteral("hifispeaker"));
    card->volumeBar()->setEnabledBar(false);
    EXPECT_EQ(card->shownVolumeSymbol(), QStringLiteral("hifispeaker")); // whatever the bar's state
    card->volumeBar()->setEnabledBar(true);

    // A tap (no drag) on the volume bar opens the devices and leaves the volume as it was.
    offerTwoDevices();
    ProgressSliderBar* volume = card->volumeBar();
    const QPoint middle(volume->width() / 2, volume->height() / 2);
    QTest::mousePress(volume, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(volume, Qt::LeftButton, {}, middle);
    EXPECT_NEAR(player->volume(), 0.9f, 1e-6);
    auto* menu = card->findChild<QMenu*>(QStringLiteral("outputDeviceMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    menu->hide();

    VeskKitCore::Defaults::setBool(false, DefaultsKey::compactPlayerLikeButton());
    settle();
    EXPECT_FALSE(card->routeButton()->isHidden());
    EXPECT_EQ(card->shownVolumeSymbol(), QStringLiteral("speaker.wave.3.fill"));
}

// The route button lists the output devices as it opens; choosing one plays there and names it.
TEST_F(PlayerCardTest, TheRouteButtonListsTheDevicesAndChoosingOnePlaysThere)
{
    CompactPlayerScreen screen(player);
    PlayerCard* card = openCard(screen);
    ASSERT_NE(card, nullptr);
    offerTwoDevices();
    card->routeButton()->click();
    auto* menu = card->findChild<QMenu*>(QStringLiteral("outputDeviceMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("USB DAC"));
    menu->actions()[1]->trigger();
    settle();
    EXPECT_EQ(recorder->openedDevice(), QStringLiteral("usb"));
    EXPECT_EQ(card->outputDeviceName(), QStringLiteral("USB DAC"));
    EXPECT_TRUE(card->routeButton()->toolTip().contains(QStringLiteral("USB DAC")));
    EXPECT_TRUE(card->routeButton()->isChecked()); // lit away from the default

    // The list is read again at the next opening: a device gone is gone from the menu.
    recorder->setDevices({{QString(), QStringLiteral("Speakers")}});
    card->routeButton()->click();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_TRUE(menu->actions()[0]->isChecked()); // the default stands in for the chosen one
    menu->hide();

    // With no device at all the volume bar shows full and cannot be moved; it comes back with one.
    recorder->setFailsToOpen(true);
    recorder->fail();
    player->poll();
    settle();
    EXPECT_FALSE(player->hasOutput());
    EXPECT_FALSE(card->volumeBar()->isEnabledBar());
    EXPECT_DOUBLE_EQ(card->volumeBar()->currentProgress(), 1.0);
    EXPECT_FALSE(card->routeButton()->isChecked());
    recorder->setFailsToOpen(false);
    player->setVolume(0.3f);
    player->play();
    settle();
    EXPECT_TRUE(card->volumeBar()->isEnabledBar());
    EXPECT_NEAR(card->volumeBar()->currentProgress(), 0.3, 1e-6);
}

// The rows sit further apart on a tall window, and further still on a wide one.
TEST(PlayerCardSpacingTest, TheRowsSpreadOnTallAndWideWindows)
{
    struct Case {
        double windowHeight;
        double width;
        int spacing;
    };
    const Case cases[] = {{900, 500, 15}, {812, 421, 15}, {812, 420, 10}, {900, 390, 10}, {811, 500, 5}, {600, 300, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerCard::rowSpacing(c.windowHeight, c.width), c.spacing) << c.windowHeight << " " << c.width;
    }
    PlayerCard card;
    card.resize(500, 900);
    card.show();
    EXPECT_EQ(card.topStack()->spacing(), 15);
    EXPECT_EQ(card.layout()->spacing(), 10);
    card.resize(390, 700);
    EXPECT_EQ(card.bottomStack()->spacing(), 5);
    EXPECT_EQ(card.layout()->spacing(), 0);
}

// The artwork keeps its own shape, as large as fits, and is square without a usable size.
TEST(PlayerCardArtworkTest, TheArtworkKeepsItsShapeInsideItsSpace)
{
    struct Case {
        QSize image;
        double scale;
        QRectF expected;
    };
    const QRectF space(0, 0, 300, 200);
    const Case cases[] = {
        {{600, 600}, 1, {50, 0, 200, 200}},
        {{900, 300}, 1, {0, 50, 300, 100}},
        {{300, 600}, 1, {100, 0, 100, 200}},
        {{0, 500}, 1, {50, 0, 200, 200}},
        {{}, 0.9, {60, 10, 180, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.width() * 10000 + c.image.height());
        const QRectF fitted = PlayerCard::fittedArtwork(space, c.image, c.scale);
        EXPECT_NEAR(fitted.left(), c.expected.left(), 1e-9);
        EXPECT_NEAR(fitted.top(), c.expected.top(), 1e-9);
        EXPECT_NEAR(fitted.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(fitted.height(), c.expected.height(), 1e-9);
    }
}

// Collapsed, the card's glass is more strongly tinted than expanded; its title block starts from the
// mini player's place, and a pinch on its artwork zooms it.
TEST_F(PlayerCardTest, TheGlassTheTitleBlockAndThePinchFollowTheCard)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Theme theme = dark ? Theme::BuiltIn::black() : Theme::BuiltIn::white();
        const Theme before = Theme::current();
        Theme::setCurrent(theme);
        PlayerCard card;
        card.resize(400, 700);
        card.show();
        const auto glassAt = [&card](double progress) {
            card.setExpansionProgress(progress);
            return card.grab().toImage().pixelColor(2, 2);
        };
        const QColor open = glassAt(1);
        const QColor closed = glassAt(0.25);
        // Light: whiter when less open; dark: blacker.
        if (dark) {
            EXPECT_LE(closed.lightness(), open.lightness());
        } else {
            EXPECT_GE(closed.lightness(), open.lightness());
        }
        Theme::setCurrent(before);
    }

    PlayerCard card;
    card.resize(400, 700);
    card.show();
    card.setMorph(PlayerExpansion::morph(0, 400));
    const auto* title = qobject_cast<PaintTransformEffect*>(card.titleLabel()->graphicsEffect());
    const auto* artistAlbum = qobject_cast<PaintTransformEffect*>(card.artistAlbumContainer()->graphicsEffect());
    ASSERT_NE(title, nullptr);
    ASSERT_NE(artistAlbum, nullptr);
    EXPECT_DOUBLE_EQ(title->paintOpacity(), 0);
    EXPECT_NEAR(title->paintTransform().m11(), 0.657, 1e-9);
    EXPECT_NEAR(title->paintTransform().m22(), 0.64, 1e-9);
    EXPECT_NEAR(artistAlbum->paintTransform().m11(), 0.657 * 1.115, 1e-9);
    // The whole block turns about its left middle: a point there moves only by the block's shift.
    QWidget* block = card.songInfoContainer();
    const QPointF leftMiddle(0, block->height() / 2.0);
    const QPointF inTitle = leftMiddle - QPointF(card.titleLabel()->pos());
    const QPointF moved = title->paintTransform().map(inTitle) + QPointF(card.titleLabel()->pos());
    EXPECT_NEAR(moved.x(), leftMiddle.x() + 92, 1e-6);
    EXPECT_NEAR(moved.y(), leftMiddle.y() - 62, 1e-6);
    card.setMorph(PlayerExpansion::morph(1, 400));
    EXPECT_TRUE(title->paintTransform().isIdentity());
    EXPECT_TRUE(artistAlbum->paintTransform().isIdentity());
    EXPECT_DOUBLE_EQ(title->paintOpacity(), 1);

    ArtworkPinch* pinch = card.artworkPinch();
    const std::unique_ptr<QPointingDevice> touchScreen(QTest::createTouchDevice());
    const QPointF middle = card.artworkRect().center();
    const QPoint a = (middle - QPointF(20, 0)).toPoint();
    const QPoint b = (middle + QPointF(20, 0)).toPoint();
    QTest::touchEvent(&card, touchScreen.get()).press(0, a, &card).press(1, b, &card);
    EXPECT_TRUE(pinch->isZoomActive());
    QTest::touchEvent(&card, touchScreen.get()).move(0, a - QPoint(20, 0), &card).move(1, b + QPoint(20, 0), &card);
    EXPECT_NEAR(pinch->transform().m11(), 2.0, 1e-9);
    QTest::touchEvent(&card, touchScreen.get()).release(0, a - QPoint(20, 0), &card).release(1, b + QPoint(20, 0), &card);
    settle();
    EXPECT_TRUE(pinch->transform().isIdentity());
}
