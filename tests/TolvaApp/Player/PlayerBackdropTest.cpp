// The player's backdrop: its filters and drift, chosen by the setting and power saving; paused, it stays still.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/FullScreen/PlayerBackdrop.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Player/PowerSaver.h"
#include "TolvaUI/Resources/Glow.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <utility>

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

// A random picture in the format: any alpha where it has one.
QImage speckled(QSize size, QImage::Format format, std::uint32_t seed)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgba(random.bounded(256), random.bounded(256), random.bounded(256), random.bounded(256)));
    return image.convertToFormat(format);
}

// The twirl as plainly as it can be written, pixel by pixel: the turn of a pixel within the radius is
// the angle times the square of its share of the way in, that share counted in 4096ths; it takes the
// mix of the four pixels around where the turn carries it from, the edges repeated.
QImage plainTwirl(const QImage& image, QPointF centre, double radius, double angle)
{
    const QImage in = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out = in.copy();
    const int w = in.width();
    const int h = in.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - centre.x();
            const double dy = y - centre.y();
            if (dx * dx + dy * dy >= radius * radius)
                continue;
            const double share = 1 - std::sqrt(dx * dx + dy * dy) / radius;
            const double turn = angle * double(long(share * share * 4096 + 0.5)) / 4096;
            const double fromX = std::clamp(centre.x() + dx * std::cos(turn) - dy * std::sin(turn), 0.0, double(w - 1));
            const double fromY = std::clamp(centre.y() + dx * std::sin(turn) + dy * std::cos(turn), 0.0, double(h - 1));
            const int left = int(fromX);
            const int top = int(fromY);
            const double fx = fromX - left;
            const double fy = fromY - top;
            const QRgb corners[4] = {in.pixel(left, top), in.pixel(std::min(left + 1, w - 1), top),
                                     in.pixel(left, std::min(top + 1, h - 1)),
                                     in.pixel(std::min(left + 1, w - 1), std::min(top + 1, h - 1))};
            QRgb mixed = 0;
            for (const int shift : {0, 8, 16, 24}) {
                const auto channel = [&](int corner) { return double((corners[corner] >> shift) & 0xff); };
                const double upper = channel(0) * (1 - fx) + channel(1) * fx;
                const double lower = channel(2) * (1 - fx) + channel(3) * fx;
                mixed |= QRgb(long(upper * (1 - fy) + lower * fy + 0.5)) << shift;
            }
            out.setPixel(x, y, mixed);
        }
    return out;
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

TEST(PlayerBackdropMathsTest, TheTwirlSamplesAsAPlainPixelByPixelTwirlDoes)
{
    struct Case {
        QSize size;
        QPointF centre;
        double radius;
        double angle;
    };
    const Case cases[] = {
        {{1, 1}, {0.5, 0.48}, 1, 12},   {{1, 9}, {0.5, 4.32}, 1, 12},    {{9, 1}, {4.5, 0.48}, 1, 24},
        {{2, 2}, {1, 0.96}, 2, -5},     {{17, 11}, {8.5, 5.28}, 11, 12}, {{40, 40}, {20, 19.2}, 40, 24},
        {{23, 14}, {0, 0}, 30, 3},      // about a corner, reaching past the far edges
        {{12, 12}, {-4, 6}, 9, 12},     // about a point outside the picture
        {{12, 12}, {6, 6}, 0.5, 12},    // a radius within one pixel
        {{600, 3}, {300, 1.44}, 3, 12}, // a narrow strip, as a long thin artwork gives
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " about " << c.centre.x() << ","
                                        << c.centre.y() << " radius " << c.radius);
        const QImage image = speckled(c.size, QImage::Format_ARGB32_Premultiplied, seed++);
        EXPECT_EQ(Backdrop::twirled(image, c.centre, c.radius, c.angle),
                  plainTwirl(image, c.centre, c.radius, c.angle));
    }
}

TEST(PlayerBackdropMathsTest, ContrastAndSharpeningFollowTheirPlainFormulas)
{
    const QImage image = speckled({23, 9}, QImage::Format_ARGB32_Premultiplied, 5);
    const QImage raised = Backdrop::contrasted(image, 1.2);
    const QImage soft = Glow::blurred(image, 15);
    const QImage sharp = Backdrop::sharpened(image, 4, 15);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const QRgb in = image.pixel(x, y);
            const int a = qAlpha(in);
            // Contrast on the straight colour, premultiplied again; a clear pixel stays as it is.
            const auto contrast = [a](int value) {
                const long straight = std::lround((std::min(255, value * 255 / a) - 127.5) * 1.2 + 127.5);
                return int(std::clamp<long>(straight, 0, 255)) * a / 255;
            };
            const QRgb wantRaised =
                a == 0 ? in : qRgba(contrast(qRed(in)), contrast(qGreen(in)), contrast(qBlue(in)), a);
            EXPECT_EQ(raised.pixel(x, y), wantRaised);
            const QRgb blur = soft.pixel(x, y);
            const auto sharpen = [a](int value, int blurred) {
                return int(std::clamp<long>(std::lround(value + 4.0 * (value - blurred)), 0, a));
            };
            EXPECT_EQ(sharp.pixel(x, y), qRgba(sharpen(qRed(in), qRed(blur)), sharpen(qGreen(in), qGreen(blur)),
                                               sharpen(qBlue(in), qBlue(blur)), a));
        }
}

TEST(PlayerBackdropMathsTest, TheChainGivesWhatItsStepsGiveOneByOne)
{
    // The chain reuses its pictures' pixels as it goes; each step alone makes its own.
    std::uint32_t seed = 1;
    for (const QSize size :
         {QSize(1, 1), QSize(1, 5), QSize(5, 1), QSize(3, 3), QSize(31, 20), QSize(1201, 3), QSize(650, 40)}) {
        for (const QImage::Format format :
             {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32, QImage::Format_RGB32}) {
            const QImage artwork = speckled(size, format, seed++);
            for (const bool regular : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << size.width() << "x" << size.height() << " format " << format << " regular " << regular);
                const QImage soft = Glow::blurred(Glow::saturated(Backdrop::downscaled(artwork), 1.6), 12);
                const QPointF centre(0.5 * soft.width(), 0.48 * soft.height());
                const QImage turned =
                    Backdrop::twirled(soft, centre, std::min(soft.width(), soft.height()), regular ? 12 : 24);
                const QImage expected = Backdrop::sharpened(Backdrop::contrasted(turned, 1.2), 4, 15);
                EXPECT_EQ(Backdrop::processed(artwork, regular), expected);
                if (regular) {
                    EXPECT_EQ(Backdrop::make(artwork), Backdrop::darkened(expected));
                }
                EXPECT_EQ(artwork, speckled(size, format, seed - 1));
            }
        }
    }
}

TEST(PlayerBackdropMathsTest, TheChainDrawsIntoASpareOnlyWhenNothingElseHoldsIt)
{
    const QImage artwork = speckled({40, 30}, QImage::Format_RGB32, 11);
    const QImage expected = Backdrop::processed(artwork);
    const QImage previous = speckled({40, 30}, QImage::Format_ARGB32_Premultiplied, 12);

    QImage spare = previous.copy();
    const uchar* memory = spare.constBits();
    const QImage lent = Backdrop::processed(artwork, true, std::move(spare));
    EXPECT_EQ(lent, expected);
    EXPECT_EQ(lent.constBits(), memory);

    // Held elsewhere, the spare is left as it was; of another size or format it is not used.
    const QImage held = previous.copy();
    EXPECT_EQ(Backdrop::processed(artwork, true, held), expected);
    EXPECT_EQ(held, previous);
    for (const QImage& other : {speckled({30, 40}, QImage::Format_ARGB32_Premultiplied, 13),
                                speckled({40, 30}, QImage::Format_ARGB32, 14)}) {
        EXPECT_EQ(Backdrop::processed(artwork, true, other.copy()), expected);
    }
    EXPECT_EQ(Backdrop::make(artwork, previous.copy()), Backdrop::darkened(expected));
}

TEST(PlayerBackdropMathsTest, StepsTakingAPictureLeaveItsOtherHoldersAlone)
{
    const QImage original = speckled({13, 8}, QImage::Format_ARGB32_Premultiplied, 7);
    const std::pair<const char*, std::function<QImage(const QImage&)>> steps[] = {
        {"contrasted", [](const QImage& image) { return Backdrop::contrasted(image, 1.2); }},
        {"sharpened", [](const QImage& image) { return Backdrop::sharpened(image, 4, 15); }},
        {"darkened", [](const QImage& image) { return Backdrop::darkened(image); }},
        {"blurred", [](const QImage& image) { return Glow::blurred(image, 12); }},
        {"saturated", [](const QImage& image) { return Glow::saturated(image, 1.6); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        const QImage held = original.copy();
        const QImage changed = step(held);
        EXPECT_NE(changed, held);
        EXPECT_EQ(held, original);
    }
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
