// The player's backdrop: its filters and drift, chosen by the setting and power saving; paused, it stays still.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/FullScreen/PlayerBackdrop.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Player/PowerSaver.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPainter>

#include <cmath>
#include <numbers>

using namespace Tolva;
namespace Backdrop = Tolva::PlayerBackdrop;
using Mode = Tolva::PlayerBackdrop::Mode;

namespace {

constexpr double pi = std::numbers::pi;

QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, QColor(220, 40, 40));
    painter.fillRect(width / 2, 0, width - width / 2, height, QColor(40, 40, 220));
    return image;
}

class PlayerBackdropTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    std::shared_ptr<PowerSaver> powerSaver = std::make_shared<PowerSaver>();
};

} // namespace

TEST(PlayerBackdropMathsTest, ModesSpeedsAndTheDrift)
{
    struct ModeCase {
        int stored;
        bool savingPower;
        Mode mode;
    };
    for (const ModeCase& c : {ModeCase{0, false, Mode::animated}, ModeCase{0, true, Mode::staticArtwork},
                              ModeCase{1, false, Mode::staticArtwork}, ModeCase{1, true, Mode::staticArtwork},
                              ModeCase{2, false, Mode::off}, ModeCase{7, true, Mode::off}, ModeCase{-1, false, Mode::off}})
        EXPECT_EQ(Backdrop::mode(c.stored, c.savingPower), c.mode) << c.stored << " " << c.savingPower;

    struct SpeedCase {
        std::optional<double> stored;
        bool regular;
        double seconds;
    };
    for (const SpeedCase& c : {SpeedCase{10.0, true, 10}, SpeedCase{0.01, true, 1}, SpeedCase{0.0, true, 64},
                               SpeedCase{-5.0, false, 42}, SpeedCase{std::nan(""), false, 42}, SpeedCase{std::nullopt, true, 64},
                               SpeedCase{INFINITY, true, 64}})
        EXPECT_DOUBLE_EQ(Backdrop::loopSeconds(c.stored, c.regular), c.seconds) << c.stored.value_or(-99);

    struct DriftCase {
        double elapsed;
        bool forwardFirst;
        double angle;
    };
    for (const DriftCase& c : {DriftCase{0, true, pi}, DriftCase{5, true, 1.5 * pi}, DriftCase{9.999999, true, 2 * pi},
                               DriftCase{15, true, 1.5 * pi}, DriftCase{20, true, pi}, DriftCase{0, false, 2 * pi},
                               DriftCase{5, false, 1.5 * pi}, DriftCase{12.5, false, 1.25 * pi}})
        EXPECT_NEAR(Backdrop::driftAngle(c.elapsed, 10, c.forwardFirst), c.angle, 1e-5) << c.elapsed << " " << c.forwardFirst;
}

TEST(PlayerBackdropMathsTest, TheFiltersKeepSizesAndMoveOnlyWhatTheyShould)
{
    struct SizeCase {
        QSize in;
        QSize out;
    };
    for (const SizeCase& c : {SizeCase{{500, 300}, {500, 300}}, SizeCase{{1200, 800}, {600, 400}}, SizeCase{{1201, 1}, {1201, 1}},
                              SizeCase{{601, 601}, {600, 600}}}) {
        QImage image(c.in, QImage::Format_RGB32);
        image.fill(Qt::gray);
        EXPECT_EQ(Backdrop::downscaled(image).size(), c.out) << c.in.width() << "x" << c.in.height();
    }
    // A flat picture has nothing to sharpen, and contrast 1 changes nothing.
    QImage flat(120, 120, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(90, 140, 200));
    EXPECT_EQ(Backdrop::sharpened(flat, 4, 15).pixel(60, 60), flat.pixel(60, 60));
    EXPECT_EQ(Backdrop::contrasted(flat, 1.0), flat);
    const QColor raised = Backdrop::contrasted(flat, 1.2).pixelColor(3, 3);
    EXPECT_LT(raised.red(), 90);
    EXPECT_GT(raised.blue(), 200);
    // The twirl turns the middle and leaves what lies beyond its radius.
    const QImage split = halves(100, 100);
    const QImage turned = Backdrop::twirled(split, QPointF(50, 50), 40, pi / 2);
    EXPECT_EQ(turned.size(), split.size());
    EXPECT_EQ(turned.pixel(2, 2), split.pixel(2, 2));
    EXPECT_EQ(turned.pixel(97, 50), split.pixel(97, 50));
    int changed = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x)
            changed += turned.pixel(x, y) != split.pixel(x, y);
    EXPECT_GT(changed, 50);
    const QImage whole = Backdrop::processed(halves(1200, 800));
    EXPECT_EQ(whole.size(), QSize(600, 400));
    EXPECT_TRUE(Backdrop::processed(QImage()).isNull());
}

TEST(PlayerBackdropMathsTest, DarkeningDrawsBlackAt120OverEveryPixel)
{
    for (const QColor& colour : {QColor(255, 255, 255), QColor(200, 30, 90), QColor(0, 0, 0, 0), QColor(128, 64, 32, 128)}) {
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        QImage expected = image.copy();
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), QColor(0, 0, 0, 120));
        painter.end();
        const QColor got = Backdrop::darkened(image).pixelColor(1, 1);
        const QColor want = expected.pixelColor(1, 1);
        for (const auto& [a, b] : {std::pair{got.red(), want.red()}, std::pair{got.green(), want.green()},
                                   std::pair{got.blue(), want.blue()}, std::pair{got.alpha(), want.alpha()}})
            EXPECT_NEAR(a, b, 2) << colour.name(QColor::HexArgb).toStdString();
    }
    EXPECT_TRUE(Backdrop::darkened(QImage()).isNull());
}

TEST_F(PlayerBackdropTest, TheSettingAndPowerSavingChooseThePictureAndAPausedPlayerTurnsNothing)
{
    playQueue(songs(2));
    int repaints = 0;
    PlayerBackdropView view(player, powerSaver, [&repaints] { ++repaints; });
    view.setShown(true);
    view.setArtwork(halves(300, 300));
    VeskKitCore::waitForBackgroundWork();
    settle();
    ASSERT_FALSE(view.picture().isNull());
    EXPECT_EQ(view.mode(), Mode::animated);
    EXPECT_TRUE(view.isTurning());
    const double before = view.angle();
    view.advance(0.5);
    EXPECT_NE(view.angle(), before);
    EXPECT_GT(repaints, 0);

    // Saving power: the plain artwork, still, with nothing else happening.
    powerSaver->setSavingPower(true);
    VeskKitCore::waitForBackgroundWork();
    settle();
    EXPECT_EQ(view.mode(), Mode::staticArtwork);
    EXPECT_FALSE(view.isTurning());
    EXPECT_EQ(view.picture().size(), QSize(300, 300));
    powerSaver->setSavingPower(false);
    VeskKitCore::waitForBackgroundWork();
    settle();
    EXPECT_TRUE(view.isTurning());

    player->pause();
    settle();
    EXPECT_FALSE(player->hasActiveTimer());

    VeskKitCore::Defaults::setInteger(2, PlayerBackdropView::modeKey());
    settle();
    VeskKitCore::waitForBackgroundWork();
    settle();
    EXPECT_EQ(view.mode(), Mode::off);
    EXPECT_TRUE(view.picture().isNull());
    EXPECT_FALSE(view.isTurning());
    VeskKitCore::Defaults::setInteger(0, PlayerBackdropView::modeKey());
    settle();
}
