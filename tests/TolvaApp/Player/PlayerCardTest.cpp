#include "PlayerScreensFixture.h"

#include "Tolva/Compact/CompactPlayerScreen.h"
#include "Tolva/Player/PlayerCard.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QTest>

using namespace Tolva;

namespace {
class PlayerCardTest : public PlayerScreensTesting::PlayerScreensFixture {};
} // namespace

TEST_F(PlayerCardTest, TheExpandedCompactPlayerShowsTheSongAndItsVolumeBarSetsThePlayersVolume)
{
    CompactPlayerScreen screen;
    screen.setPlayer(player);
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
