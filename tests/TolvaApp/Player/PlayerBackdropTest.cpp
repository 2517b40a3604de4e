// The player's backdrop: its filters and drift, chosen by the setting and power saving; paused, it stays still.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/FullScreen/PlayerBackdrop.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Player/PowerSaver.h"
#include "TolvaUI/Resources/Glow.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include <cmath>
#include <numbers>

using namespace Tolva;
namespace Backdrop = Tolva::PlayerBackdrop;
using Mode = Tolva::PlayerBackdrop::Mode;

namespace {

// Checks the picture behind the player in three ways. The filters are compared pixel by pixel with
// plain versions written here, and the whole chain with its steps run one by one. The chain's look
// on drawn artwork is compared cell by cell with pinned tables, which allow small rounding
// differences. Last, a view on a playing player is switched by power saving, pausing and the
// stored mode. The chain downscales, saturates, blurs, twirls, raises contrast and sharpens, in
// that order; make darkens the result as well.
constexpr double pi = std::numbers::pi;

// Red on the left and blue on the right: the single upright edge in the middle makes any turning
// visible. An odd width gives its extra column to the right half.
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
    // Drawn with straight alpha and converted afterwards, so a premultiplied picture has no
    // channel above its alpha. The same size, format and seed give the same picture again, which
    // lets a test rebuild its input for comparison.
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
    // Premultiplied channels can be mixed one by one without clear pixels lending their colour to
    // their neighbours.
    const QImage in = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Starting from a copy leaves the pixels beyond the radius as they were.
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
            // Halfway in, the share is 0.5 and its square 0.25, or 1024 of 4096, so an angle of 12
            // turns the pixel by 3 radians. The rounding to 4096ths is part of the result: without
            // it the exact comparison would fail.
            const double turn = angle * double(long(share * share * 4096 + 0.5)) / 4096;
            // It works backwards, asking of each target pixel where its colour comes from, so no
            // target is left unfilled. Clamping repeats the edge for places outside the picture.
            const double fromX = std::clamp(centre.x() + dx * std::cos(turn) - dy * std::sin(turn), 0.0, double(w - 1));
            const double fromY = std::clamp(centre.y() + dx * std::sin(turn) + dy * std::cos(turn), 0.0, double(h - 1));
            // The clamp has ruled out negative values, so cutting off the fraction rounds down.
            const int left = int(fromX);
            const int top = int(fromY);
            const double fx = fromX - left;
            const double fy = fromY - top;
            // In the last column or row the neighbour is the pixel itself, which keeps the reads
            // inside the picture.
            const QRgb corners[4] = {in.pixel(left, top), in.pixel(std::min(left + 1, w - 1), top),
                                     in.pixel(left, std::min(top + 1, h - 1)),
                                     in.pixel(std::min(left + 1, w - 1), std::min(top + 1, h - 1))};
            QRgb mixed = 0;
            // Blue, green, red and alpha are mixed alike. Rounding happens once, after both mixes;
            // rounding the upper and lower rows first could shift a value by one.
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

// Artwork with what the eye follows through the backdrop: a diagonal gradient under shapes of other
// colours and a dark stroke, larger than the backdrop so the downscale takes part. Drawn without
// antialiasing, so edges fall on whole pixels.
QImage lookFixture()
{
    // The longer side comes down from 900 to 600 in the chain. The picture is opaque, so each
    // pinned mean has an alpha of ff.
    QImage image(900, 700, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 900, 700);
    gradient.setColorAt(0, QColor(230, 170, 40));
    gradient.setColorAt(1, QColor(30, 60, 150));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 60));
    painter.drawEllipse(QRect(120, 90, 260, 260));
    painter.setBrush(QColor(40, 200, 120));
    painter.drawRect(520, 380, 280, 160);
    painter.setBrush(QColor(245, 245, 245));
    painter.drawPolygon(QPolygon({QPoint(600, 60), QPoint(860, 300), QPoint(560, 280)}));
    painter.setPen(QPen(QColor(10, 10, 10), 14));
    painter.drawLine(60, 640, 840, 600);
    return image;
}

// What the eye takes from one cell of a picture: each channel's mean, and the mean step in grey between
// neighbouring pixels in hundredths of a level, which falls as the picture softens and rises as it sharpens.
struct CellLook {
    QRgb mean;
    int detail;
};

// The pinned tables hold 8 * 6 = 48 cells cut this way, so changing either number makes both
// tables void.
constexpr int lookColumns = 8;
constexpr int lookRows = 6;

// Walks the cells row by row from the top left, the order of the pinned tables, and sums channels
// and grey steps in whole numbers.
std::vector<CellLook> lookOf(const QImage& picture)
{
    std::vector<CellLook> cells;
    const int w = picture.width();
    const int h = picture.height();
    for (int row = 0; row < lookRows; ++row)
        for (int column = 0; column < lookColumns; ++column) {
            // Both corners of this QRect belong to it, hence the - 1. Each edge is computed from
            // the full size, so the cells meet without gaps even when a side does not divide
            // evenly.
            const QRect cell(QPoint(column * w / lookColumns, row * h / lookRows),
                             QPoint((column + 1) * w / lookColumns - 1, (row + 1) * h / lookRows - 1));
            std::int64_t sums[4] = {};
            std::int64_t steps = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QRgb pixel = picture.pixel(x, y);
                    sums[0] += qAlpha(pixel);
                    sums[1] += qRed(pixel);
                    sums[2] += qGreen(pixel);
                    sums[3] += qBlue(pixel);
                    // Comparing only with the right and lower neighbours counts each pair once,
                    // and stopping at the cell's edge keeps the next cell's colours out of its
                    // detail.
                    if (x < cell.right())
                        steps += std::abs(qGray(picture.pixel(x + 1, y)) - qGray(pixel));
                    if (y < cell.bottom())
                        steps += std::abs(qGray(picture.pixel(x, y + 1)) - qGray(pixel));
                }
            const std::int64_t count = std::int64_t(cell.width()) * cell.height();
            // Adding half the divisor makes the whole-number division round to the nearest value.
            const auto mean = [count](std::int64_t sum) { return int((sum + count / 2) / count); };
            // Side-by-side pairs plus stacked ones: a cell of 75 by 78 has 74 * 78 + 75 * 77 =
            // 11,547. A cell needs at least two pixels, or there would be nothing to divide by.
            const std::int64_t pairs = std::int64_t(cell.width() - 1) * cell.height()
                + std::int64_t(cell.width()) * (cell.height() - 1);
            // The sums start with alpha, but qRgba takes it last. An average step of 1.78 grey
            // levels is kept as 178.
            cells.push_back({qRgba(mean(sums[1]), mean(sums[2]), mean(sums[3]), mean(sums[0])),
                             int((steps * 100 + pairs / 2) / pairs)});
        }
    return cells;
}

// The chain's look on that artwork when it was pinned, {mean, detail} cell by cell from the top left, half a
// row of cells to a line.
constexpr std::array<CellLook, lookColumns * lookRows> regularLook = {{
    {0xffb58124, 178}, {0xff4d597f, 846}, {0xff4f577d, 690}, {0xff986d45, 505},
    {0xffb75d37, 396}, {0xff967445, 535}, {0xff4d5588, 414}, {0xff193eb7, 302},
    {0xff8a6b47, 413}, {0xff345b68, 775}, {0xffb16a31, 416}, {0xffa56535, 681},
    {0xff7b8643, 784}, {0xffba6735, 640}, {0xffc0752b, 514}, {0xff47528d, 328},
    {0xff826552, 550}, {0xff477159, 401}, {0xffb76d26, 270}, {0xff806b57, 320},
    {0xff996847, 181}, {0xff74916c, 780}, {0xffc86a22, 500}, {0xff867350, 448},
    {0xff9d7331, 395}, {0xff457c6c, 668}, {0xffa96b33, 292}, {0xff9f693c, 205},
    {0xffa37235, 191}, {0xff70956e, 527}, {0xffc56c32, 559}, {0xff9b833c, 381},
    {0xffde940a, 149}, {0xff6b7a4c, 835}, {0xff4c8962, 540}, {0xff67934d, 255},
    {0xff569553, 463}, {0xff90a678, 808}, {0xffda8714, 448}, {0xff8a704d, 455},
    {0xfff6a000, 123}, {0xffe19408, 149}, {0xffa87d34, 537}, {0xff988c52, 645},
    {0xffc19b5e, 578}, {0xffd98b09, 393}, {0xffc6881c, 530}, {0xff5a5a7b, 268}
}};
// The same cells for the chain with regular false, which twirls by 24 instead of 12 and so winds
// the shapes tighter; many cells show more detail.
constexpr std::array<CellLook, lookColumns * lookRows> narrowLook = {{
    {0xff4d5588, 294}, {0xff817160, 723}, {0xffb2953c, 1197}, {0xff767c57, 981},
    {0xff6d7a51, 918}, {0xff7c783f, 1019}, {0xffd18d12, 467}, {0xff615d79, 418},
    {0xff3e5099, 465}, {0xffba973c, 1054}, {0xff807a50, 809}, {0xff927139, 1086},
    {0xff8e703f, 939}, {0xff977738, 961}, {0xff63704c, 1149}, {0xffd29016, 422},
    {0xff59697e, 479}, {0xff938b55, 957}, {0xff907539, 880}, {0xff9e6740, 263},
    {0xff8f783e, 294}, {0xff7f8046, 1076}, {0xff787046, 836}, {0xffc2831c, 464},
    {0xff49598e, 546}, {0xffa59549, 1044}, {0xff907439, 802}, {0xff8e704e, 645},
    {0xff867c45, 377}, {0xff7e8448, 1006}, {0xff7f7047, 786}, {0xffbd8126, 539},
    {0xff555982, 380}, {0xff94784d, 913}, {0xff889153, 1191}, {0xff8c8a4c, 742},
    {0xff838a4e, 969}, {0xffa07e3c, 1107}, {0xff59676c, 1279}, {0xffd9920b, 272},
    {0xffd29216, 181}, {0xff525785, 612}, {0xff74666c, 889}, {0xff8e714b, 777},
    {0xff8a6a50, 816}, {0xff5b6173, 1250}, {0xffb28328, 563}, {0xffb88427, 405}
}};

class PlayerBackdropTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    // Shared with the view, so a test can switch power saving after the view has been made.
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
    // Saving power only turns animated into the still artwork. It does not bring back a backdrop
    // that is off, and stored numbers outside 0 to 2 count as off.
    for (const ModeCase& c : {ModeCase{0, false, Mode::animated}, ModeCase{0, true, Mode::staticArtwork},
                              ModeCase{1, false, Mode::staticArtwork}, ModeCase{1, true, Mode::staticArtwork},
                              ModeCase{2, false, Mode::off}, ModeCase{7, true, Mode::off}, ModeCase{-1, false, Mode::off}})
        EXPECT_EQ(Backdrop::mode(c.stored, c.savingPower), c.mode) << c.stored << " " << c.savingPower;

    struct SpeedCase {
        std::optional<double> stored;
        bool regular;
        double seconds;
    };
    // A positive finite time is kept but raised to at least 1 second. Zero, negative, infinite,
    // missing or not a number gives the default, 64 seconds for regular and 42 otherwise.
    for (const SpeedCase& c : {SpeedCase{10.0, true, 10}, SpeedCase{0.01, true, 1}, SpeedCase{0.0, true, 64},
                               SpeedCase{-5.0, false, 42}, SpeedCase{std::nan(""), false, 42}, SpeedCase{std::nullopt, true, 64},
                               SpeedCase{INFINITY, true, 64}})
        EXPECT_DOUBLE_EQ(Backdrop::loopSeconds(c.stored, c.regular), c.seconds) << c.stored.value_or(-99);

    struct DriftCase {
        double elapsed;
        bool forwardFirst;
        double angle;
    };
    // One way takes the 10 seconds and covers half a turn, from pi to 2 pi, and the way back takes
    // 10 more. Starting the other way, 12.5 is 2.5 seconds into the return: pi + 0.25 pi.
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
    // The longer side is brought down to 600 and smaller pictures stay as they are. At 1201 by 1
    // the height would shrink to about half a pixel, and the picture keeps its size.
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
    // Contrast moves values away from 127.5: red 90 goes to about 82.5 and blue 200 to 214.5.
    const QColor raised = Backdrop::contrasted(flat, 1.2).pixelColor(3, 3);
    EXPECT_LT(raised.red(), 90);
    EXPECT_GT(raised.blue(), 200);
    // The twirl turns the middle and leaves what lies beyond its radius.
    const QImage split = halves(100, 100);
    const QImage turned = Backdrop::twirled(split, QPointF(50, 50), 40, pi / 2);
    EXPECT_EQ(turned.size(), split.size());
    // With a radius of 40 about (50, 50), these two pixels lie about 68 and 47 away, so they must
    // not change at all.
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
    // Several cases use the chain's own centre, 0.5 of the width and 0.48 of the height, with the
    // shorter side as radius. The negative angle turns the other way.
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
        // The comparison is exact, so a faster twirl has to round its turn and its mixing just as
        // the plain one does.
        EXPECT_EQ(Backdrop::twirled(image, c.centre, c.radius, c.angle),
                  plainTwirl(image, c.centre, c.radius, c.angle));
    }
}

TEST(PlayerBackdropMathsTest, ContrastAndSharpeningFollowTheirPlainFormulas)
{
    const QImage image = speckled({23, 9}, QImage::Format_ARGB32_Premultiplied, 5);
    const QImage raised = Backdrop::contrasted(image, 1.2);
    // The same blur, 15, that the sharpening below is given, so the formula can be checked against
    // the very values it subtracts.
    const QImage soft = Glow::blurred(image, 15);
    const QImage sharp = Backdrop::sharpened(image, 4, 15);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const QRgb in = image.pixel(x, y);
            const int a = qAlpha(in);
            // Contrast on the straight colour, premultiplied again; a clear pixel stays as it is.
            const auto contrast = [a](int value) {
                // With alpha 100, a stored 60 is 153 straight; contrast makes it 158.1, rounded to
                // 158, and premultiplying again gives 61. The whole-number divisions cut off, and
                // the result depends on that.
                const long straight = std::lround((std::min(255, value * 255 / a) - 127.5) * 1.2 + 127.5);
                return int(std::clamp<long>(straight, 0, 255)) * a / 255;
            };
            // The test for zero alpha comes first because the contrast divides by it.
            const QRgb wantRaised =
                a == 0 ? in : qRgba(contrast(qRed(in)), contrast(qGreen(in)), contrast(qBlue(in)), a);
            EXPECT_EQ(raised.pixel(x, y), wantRaised);
            const QRgb blur = soft.pixel(x, y);
            const auto sharpen = [a](int value, int blurred) {
                // The upper bound is the alpha, not 255, since a premultiplied channel may not
                // exceed it: 50 over a blur of 45 would give 70, but with alpha 60 it stops at 60.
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
    // The small sizes leave filters almost nothing but edges to read; the last two are wider than
    // 600 and so pass through the downscale as well.
    for (const QSize size :
         {QSize(1, 1), QSize(1, 5), QSize(5, 1), QSize(3, 3), QSize(31, 20), QSize(1201, 3), QSize(650, 40)}) {
        for (const QImage::Format format :
             {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32, QImage::Format_RGB32}) {
            const QImage artwork = speckled(size, format, seed++);
            for (const bool regular : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << size.width() << "x" << size.height() << " format " << format << " regular " << regular);
                const QImage soft = Glow::blurred(Glow::saturated(Backdrop::downscaled(artwork), 1.6), 12);
                // The centre and the radius come from the downscaled picture, not from the
                // artwork, so they must be worked out after that step.
                const QPointF centre(0.5 * soft.width(), 0.48 * soft.height());
                const QImage turned =
                    Backdrop::twirled(soft, centre, std::min(soft.width(), soft.height()), regular ? 12 : 24);
                const QImage expected = Backdrop::sharpened(Backdrop::contrasted(turned, 1.2), 4, 15);
                EXPECT_EQ(Backdrop::processed(artwork, regular), expected);
                if (regular) {
                    // make always takes the regular twirl, so it is compared in that round only.
                    EXPECT_EQ(Backdrop::make(artwork), Backdrop::darkened(expected));
                }
                // The artwork is rebuilt from its seed, already counted up by one, to show that
                // working in place did not reach the caller's picture.
                EXPECT_EQ(artwork, speckled(size, format, seed - 1));
            }
        }
    }
}

TEST(PlayerBackdropMathsTest, TheChainDrawsIntoASpareOnlyWhenNothingElseHoldsIt)
{
    // At 40 by 30 nothing is downscaled, so a spare of the same size fits the result.
    const QImage artwork = speckled({40, 30}, QImage::Format_RGB32, 11);
    const QImage expected = Backdrop::processed(artwork);
    const QImage previous = speckled({40, 30}, QImage::Format_ARGB32_Premultiplied, 12);

    QImage spare = previous.copy();
    // constBits leaves the pixels where they are, while bits could detach them. Finding the same
    // address in the result shows that it was drawn into the spare.
    const uchar* memory = spare.constBits();
    const QImage lent = Backdrop::processed(artwork, true, std::move(spare));
    EXPECT_EQ(lent, expected);
    EXPECT_EQ(lent.constBits(), memory);

    // Held elsewhere, the spare is left as it was; of another size or format it is not used.
    const QImage held = previous.copy();
    // Passing held by copy leaves two holders of the same pixels, so drawing into them in place
    // would change it here too.
    EXPECT_EQ(Backdrop::processed(artwork, true, held), expected);
    EXPECT_EQ(held, previous);
    // One has its sides swapped and the other holds straight alpha; the result must not depend on
    // whether a spare could be used.
    for (const QImage& other : {speckled({30, 40}, QImage::Format_ARGB32_Premultiplied, 13),
                                speckled({40, 30}, QImage::Format_ARGB32, 14)}) {
        EXPECT_EQ(Backdrop::processed(artwork, true, other.copy()), expected);
    }
    EXPECT_EQ(Backdrop::make(artwork, previous.copy()), Backdrop::darkened(expected));
}

TEST(PlayerBackdropMathsTest, StepsTakingAPictureLeaveItsOtherHoldersAlone)
{
    const QImage original = speckled({13, 8}, QImage::Format_ARGB32_Premultiplied, 7);
    // QImage shares pixels between copies until one is written to. A step that writes in place has
    // to detach first, or the caller's picture would change along with the result.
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
        // Shows that the step really changed something; a step doing nothing would pass the next
        // check for no reason.
        EXPECT_NE(changed, held);
        EXPECT_EQ(held, original);
    }
}

TEST(PlayerBackdropMathsTest, DarkeningDrawsBlackAt120OverEveryPixel)
{
    // White comes down to 255 * 135 / 255 = 135. The clear colour does not stay clear: it becomes
    // black with alpha 120.
    for (const QColor& colour : {QColor(255, 255, 255), QColor(200, 30, 90), QColor(0, 0, 0, 0), QColor(128, 64, 32, 128)}) {
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        QImage expected = image.copy();
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), QColor(0, 0, 0, 120));
        painter.end();
        const QColor got = Backdrop::darkened(image).pixelColor(1, 1);
        const QColor want = expected.pixelColor(1, 1);
        // Reading a colour back divides by its alpha, which enlarges rounding differences in
        // half-clear pixels, so 2 levels are allowed.
        for (const auto& [a, b] : {std::pair{got.red(), want.red()}, std::pair{got.green(), want.green()},
                                   std::pair{got.blue(), want.blue()}, std::pair{got.alpha(), want.alpha()}})
            EXPECT_NEAR(a, b, 2) << colour.name(QColor::HexArgb).toStdString();
    }
    EXPECT_TRUE(Backdrop::darkened(QImage()).isNull());
}

TEST(PlayerBackdropMathsTest, TheChainKeepsItsLookOnGradientAndShapes)
{
    // A faster chain may round pixels otherwise, but not move a cell's colour or detail noticeably. A blur
    // taken at half or a quarter of the size and scaled back stays within these bounds; saturation 1.4,
    // a twirl of 11 or 12.5, contrast 1.3, sharpening by 3 or 5 or over 10 pixels, or a blur of 10 or 14
    // each break them.
    struct Case {
        bool regular;
        const std::array<CellLook, lookColumns * lookRows>& pinned;
    };
    for (const Case& c : {Case{true, regularLook}, Case{false, narrowLook}}) {
        SCOPED_TRACE(testing::Message() << "regular " << c.regular);
        const std::vector<CellLook> look = lookOf(Backdrop::processed(lookFixture(), c.regular));
        // Asserted because the loop uses one index for both lists.
        ASSERT_EQ(look.size(), c.pinned.size());
        double detail = 0;
        double pinnedDetail = 0;
        for (std::size_t i = 0; i < look.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "cell " << i % lookColumns << "," << i / lookColumns);
            // Colour may move by 3 levels in each channel, which covers rounding.
            for (const int shift : {0, 8, 16, 24})
                EXPECT_NEAR(int((look[i].mean >> shift) & 0xff), int((c.pinned[i].mean >> shift) & 0xff), 3) << shift;
            // Detail in one cell may differ by a quarter: a pinned 178 allows 44.5 either way.
            EXPECT_NEAR(look[i].detail, c.pinned[i].detail, 0.25 * c.pinned[i].detail);
            detail += look[i].detail;
            pinnedDetail += c.pinned[i].detail;
        }
        // The sum over all cells is held to 5 percent, which catches a slight softening everywhere
        // that each cell alone would let through.
        EXPECT_NEAR(detail / pinnedDetail, 1.0, 0.05);
    }
}

TEST_F(PlayerBackdropTest, TheSettingAndPowerSavingChooseThePictureAndAPausedPlayerTurnsNothing)
{
    // The drift needs a player that is playing, so the queue is started before the view is made.
    playQueue(songs(2));
    int repaints = 0;
    PlayerBackdropView view(player, powerSaver, [&repaints] { ++repaints; });
    view.setShown(true);
    view.setArtwork(halves(300, 300));
    // The picture is made in the background. Waiting finishes that work and settling then delivers
    // it to the view; the other way round the picture could still be missing.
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
    // The artwork is not set again: the view still has it and goes back to turning by itself.
    powerSaver->setSavingPower(false);
    VeskKitCore::waitForBackgroundWork();
    settle();
    EXPECT_TRUE(view.isTurning());

    player->pause();
    settle();
    // Paused, neither the player nor the backdrop on it may keep a timer running.
    EXPECT_FALSE(player->hasActiveTimer());

    // The view is told only through the stored setting. The first settle lets it hear of the
    // change, and the wait and second settle finish any work that follows.
    VeskKitCore::Defaults::setInteger(2, PlayerBackdropView::modeKey());
    settle();
    VeskKitCore::waitForBackgroundWork();
    settle();
    EXPECT_EQ(view.mode(), Mode::off);
    // Off lets go of the picture instead of merely hiding it.
    EXPECT_TRUE(view.picture().isNull());
    EXPECT_FALSE(view.isTurning());
    // Puts mode 0 back, so that the 2 does not stay in the stored settings.
    VeskKitCore::Defaults::setInteger(0, PlayerBackdropView::modeKey());
    settle();
}
