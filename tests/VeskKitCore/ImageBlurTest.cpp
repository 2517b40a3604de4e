// Image blur: box sizes and edges exact, saturation in 256ths, invalid input giving nothing.
#include "VeskKitCore/Graphics/BoxBlur.h"
#include "VeskKitCore/Graphics/ImageBlur.h"
#include "VeskKitCore/Graphics/ImageHelpers.h"
#include "VeskKitCore/Graphics/ScreenScale.h"

#include "ImageTestSupport.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

using namespace VeskKitCore;
using ImageTestSupport::filled;

namespace {

// Checks the blur at two levels: the BoxBlur functions on small premultiplied pictures, then
// applyingBlur and its presets on whole images. The helpers build and read one-row greys and make
// seeded random pictures, while plainPass recomputes a box pass byte by byte as the reference for
// the real one. Tests in the ImageBlur fixture run at a pinned screen scale of 1, because results
// come out at the screen's scale. One of them raises the scale to 2 itself and leaves it to the
// fixture to clear.
QImage row(std::initializer_list<int> greys)
{
    QImage image(int(greys.size()), 1, QImage::Format_ARGB32_Premultiplied);
    int x = 0;
    for (const int grey : greys)
        image.setPixel(x++, 0, qRgba(grey, grey, grey, 255));
    return image;
}

// Reads the red channel of the top row only, which is enough for pictures from row(), whose three
// colour channels are equal.
std::vector<int> greysOf(const QImage& image)
{
    std::vector<int> greys;
    for (int x = 0; x < image.width(); ++x)
        greys.push_back(qRed(image.pixel(x, 0)));
    return greys;
}

// The tolerance counts in 8-bit levels and covers alpha too, so a result that lost opacity fails
// even when its colour is right.
void expectNear(const QColor& actual, const QColor& expected, int tolerance = 1)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance);
}

// A random premultiplied picture: any alpha, each colour channel at most its alpha.
QImage speckled(int width, int height, std::uint32_t seed)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed makes the picture repeatable: a second call with the same size and seed
    // rebuilds it, which later tests use to prove that a source was left alone.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Alpha is drawn first because it bounds the colours. The upper limit of bounded() is
            // exclusive, so alpha + 1 lets a channel reach its alpha, and alpha 0 forces all
            // colours to 0.
            const int alpha = random.bounded(256);
            image.setPixel(
                x, y, qRgba(random.bounded(alpha + 1), random.bounded(alpha + 1), random.bounded(alpha + 1), alpha));
        }
    return image;
}

// One box pass as plainly as it can be written: each byte the average of the 2k + 1 bytes around it,
// the edge repeated, rounded half up; first down the columns, then along the rows.
QImage plainPass(const QImage& image, std::int64_t box)
{
    // Averages in one direction only. The result goes to a separate image, so that each window
    // still reads unblurred input.
    const auto along = [box](const QImage& from, bool down) {
        QImage to(from.size(), from.format());
        const int count = down ? from.height() : from.width();
        for (int y = 0; y < from.height(); ++y)
            for (int x = 0; x < from.width(); ++x)
                for (int lane = 0; lane < 4; ++lane) {
                    const std::int64_t at = down ? y : x;
                    std::int64_t sum = 0;
                    for (std::int64_t i = at - box / 2; i <= at + box / 2; ++i) {
                        // Positions before the start read index 0 and those past the end read the
                        // last one, so the window holds box values even at an edge or when it is
                        // wider than the image.
                        const int clamped = int(std::clamp<std::int64_t>(i, 0, count - 1));
                        sum += from.constScanLine(down ? clamped : y)[4 * (down ? x : clamped) + lane];
                    }
                    // Adding half a box before dividing rounds halves up. With box 3 at the start
                    // of 255, 0, 0 the sum is 255 + 255 + 0 = 510, and (1020 + 3) / 6 gives 170.
                    to.scanLine(y)[4 * x + lane] = std::uint8_t((2 * sum + box) / (2 * box));
                }
        return to;
    };
    // Each direction rounds to whole bytes, so the order matters for an exact comparison: rows
    // first could differ by a level.
    return along(along(image, true), false);
}

using ImageBlur = ImageTestSupport::PinnedScreenScale<1>;

} // namespace

TEST(BoxBlur, BoxSizeIsTheFlooredProductMadeOdd)
{
    struct Case {
        double radius;
        double scale;
        std::uint32_t box;
    };
    // Radius 0 becomes 1, a box of the pixel alone, so an even floor goes up to the next odd
    // number. The huge radius stops at the largest 32-bit value, which is odd as well.
    const Case cases[] = {{12, 2, 81}, {12, 1, 41}, {1.2, 1, 5}, {1, 1, 3}, {10, 1, 33}, {0, 2, 1}, {1e300, 2, 0xFFFFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(BoxBlur::boxSize(c.radius, c.scale), c.box) << c.radius << " at " << c.scale;
}

TEST(BoxBlur, ConvolutionRepeatsTheEdges)
{
    QImage out(5, 1, QImage::Format_ARGB32_Premultiplied);
    BoxBlur::convolve(row({0, 0, 255, 0, 0}), out, 3);
    EXPECT_EQ(greysOf(out), (std::vector<int>{0, 85, 85, 85, 0}));
    // The first window reads the 255 twice, once as the repeated edge: 510 / 3 = 170. The second
    // reads it once: 85.
    BoxBlur::convolve(row({255, 0, 0, 0, 0}), out, 3);
    EXPECT_EQ(greysOf(out), (std::vector<int>{170, 85, 0, 0, 0}));
    // A box wider than the row repeats each end as often as the window reaches past it.
    BoxBlur::convolve(row({255, 0, 0, 0, 0}), out, 21);
    // Box 21 reaches 10 pixels each way. At x = 0 eleven positions clamp to the 255, and 11 × 255
    // / 21 rounds to 134; at x = 4 only seven do, giving 85.
    EXPECT_EQ(greysOf(out), (std::vector<int>{134, 121, 109, 97, 85}));
    // A box far wider than the image averages the repeated ends.
    BoxBlur::convolve(row({255, 255, 0, 0, 0}), out, 1001);
    // The window reaches 500 pixels each way, so about half of it lies on the white end. At x = 0
    // that is 502 of 1001 values, or 128.
    for (const int grey : greysOf(out))
        EXPECT_NEAR(grey, 128, 2);

    // One pixel wide, so only the pass down the columns can change anything. The white bottom
    // pixel is counted twice in its own window and once in the one above.
    QImage tall(1, 4, QImage::Format_ARGB32_Premultiplied);
    QImage column(1, 4, QImage::Format_ARGB32_Premultiplied);
    column.fill(Qt::black);
    column.setPixel(0, 3, qRgb(255, 255, 255));
    BoxBlur::convolve(column, tall, 3);
    EXPECT_EQ(qRed(tall.pixel(0, 2)), 85);
    EXPECT_EQ(qRed(tall.pixel(0, 3)), 170);
}

TEST(BoxBlur, PassesMatchAPlainAverageInPlaceOrNot)
{
    struct Case {
        int width;
        int height;
        std::uint32_t box;
        int passes;
    };
    // The last box is chosen by its largest sum: 65795 × 255 = 16,777,725, just above 2^24 =
    // 16,777,216, from where a 32-bit float no longer holds every whole number.
    const Case cases[] = {
        {1, 1, 3, 1},     {1, 1, 1, 3},    {1, 7, 5, 3},   {7, 1, 5, 3},   {2, 3, 3, 1}, {5, 4, 13, 3},
        {13, 9, 3, 3},    {31, 17, 13, 3}, {40, 3, 17, 2}, {6, 5, 101, 3}, // a box wider and taller than the picture
        {5, 3, 1001, 2},                                                   // far wider: the row is not padded
        {3, 2, 65795, 1},                                                  // window sums past 32 bits' exact floats
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " box " << c.box << " passes " << c.passes);
        const QImage source = speckled(c.width, c.height, seed++);
        QImage expected = source;
        // Every pass starts from the rounded bytes of the one before, so the reference has to
        // repeat the passes too; a single wider average would not match byte for byte.
        for (int pass = 0; pass < c.passes; ++pass)
            expected = plainPass(expected, c.box);

        QImage once(source.size(), source.format());
        BoxBlur::convolve(source, once, c.box);
        EXPECT_EQ(once, plainPass(source, c.box));

        // In place on a picture that shares its pixels: the other holder keeps them as they were.
        QImage blurred = source;
        BoxBlur::blur(blurred, c.box, c.passes);
        EXPECT_EQ(blurred, expected);
        // The source is compared with a freshly built picture, since a plain QImage copy would
        // share its pixels and change along with it. The seed has already moved on, hence seed -
        // 1.
        EXPECT_EQ(source, speckled(c.width, c.height, seed - 1));
    }
}

TEST(BoxBlur, SaturationMatrixCoefficientsIn256ths)
{
    const auto identity = BoxBlur::saturationMatrix(1.0);
    EXPECT_EQ(identity, (BoxBlur::ColorMatrix{256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256}));
    const auto grey = BoxBlur::saturationMatrix(0.0);
    // Each group of four holds what one input channel, in the order blue, green, red, alpha, adds
    // to the four outputs. Blue adds 0.0722 × 256 = 18.48, stored as 18, to each colour.
    EXPECT_EQ(grey, (BoxBlur::ColorMatrix{18, 18, 18, 0, 183, 183, 183, 0, 54, 54, 54, 0, 0, 0, 0, 256}));
    const auto boosted = BoxBlur::saturationMatrix(1.6);
    EXPECT_EQ(boosted[0], 399);  // (0.0722 + 0.9278 × 1.6) × 256 = 398.51
    EXPECT_EQ(boosted[10], 377); // (0.2126 + 0.7873 × 1.6) × 256 = 376.89
    EXPECT_EQ(boosted[4], -110); // (0.7152 − 0.7152 × 1.6) × 256 = −109.85
}

TEST(BoxBlur, MatrixRowsFollowBlueGreenRedWhateverTheByteOrder)
{
    // Without saturation each primary turns into its own luminance weight: 255 × weight / 256, rounded.
    struct Case {
        QColor primary;
        int grey;
    };
    // Green shows the rounding: 255 × 183 / 256 = 182.3, so 182. Were red and blue swapped, 54 and
    // 18 would change places.
    const Case cases[] = {{Qt::red, 54}, {Qt::green, 182}, {Qt::blue, 18}};
    for (const auto& c : cases) {
        const QImage in = filled(2, 2, c.primary);
        QImage out(2, 2, QImage::Format_ARGB32_Premultiplied);
        BoxBlur::multiply(in, out, BoxBlur::saturationMatrix(0.0));
        EXPECT_EQ(out.pixel(1, 1), qRgba(c.grey, c.grey, c.grey, 255)) << c.primary.name().toStdString();
    }
    // Boosting saturation of a half-transparent colour never lets a channel pass its alpha.
    const QImage in = filled(1, 1, QColor(255, 0, 0, 128));
    QImage out(1, 1, QImage::Format_ARGB32_Premultiplied);
    BoxBlur::multiply(in, out, BoxBlur::saturationMatrix(3.0));
    // The stored red is 128, already multiplied by alpha. Its factor of about 2.57 would lift it
    // to 330, so it has to be cut down to the alpha of 128.
    EXPECT_LE(qRed(out.pixel(0, 0)), qAlpha(out.pixel(0, 0)));
}

TEST(BoxBlur, MatrixGivesThePlainProductOfEachPixel)
{
    const QImage source = speckled(17, 5, 3);
    // From greyed through inverted to boosted past 16 bits' entries, where every limit is met.
    for (const double factor : {-1.0, 0.0, 1.0, 1.6, 3.0, 200.0}) {
        SCOPED_TRACE(factor);
        const auto m = BoxBlur::saturationMatrix(factor);
        QImage out(source.size(), source.format());
        BoxBlur::multiply(source, out, m);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb in = source.pixel(x, y);
                // The order matches the matrix rows, so index 4 * i + j is the share of input
                // channel i in output channel j.
                const int channels[4] = {qBlue(in), qGreen(in), qRed(in), qAlpha(in)};
                int result[4];
                for (int j = 0; j < 4; ++j) {
                    // Starting at 128, half of 256, turns the floor below into rounding to the
                    // nearest level.
                    int sum = 128;
                    for (int i = 0; i < 4; ++i)
                        sum += channels[i] * m[std::size_t(4 * i + j)];
                    result[j] = std::clamp(int(std::floor(sum / 256.0)), 0, 255);
                }
                // The colour limit is the new alpha, not the input's, so it is applied after all
                // four channels have been computed.
                const QRgb expected = qRgba(std::min(result[2], result[3]), std::min(result[1], result[3]),
                                            std::min(result[0], result[3]), result[3]);
                ASSERT_EQ(out.pixel(x, y), expected) << x << "," << y;
            }
    }
}

TEST(BoxBlur, MatrixInPlaceGivesWhatAnotherDestinationGets)
{
    const QImage source = speckled(9, 7, 42);
    const auto matrix = BoxBlur::saturationMatrix(1.6);
    QImage elsewhere(source.size(), source.format());
    BoxBlur::multiply(source, elsewhere, matrix);
    // held shares its pixels with source until it is written, so this covers both reading and
    // writing one image and leaving the other holder untouched.
    QImage held = source;
    BoxBlur::multiply(held, held, matrix);
    EXPECT_EQ(held, elsewhere);
    EXPECT_EQ(source, speckled(9, 7, 42));
}

TEST_F(ImageBlur, InvalidInputsGiveNothing)
{
    // One pixel at ratio 2 is half a point wide, which is below the minimum although the image is
    // not null.
    EXPECT_FALSE(applyingBlur(filled(1, 4, Qt::red, 2.0), 12, std::nullopt, 1.6).has_value()) << "smaller than a pixel";
    EXPECT_FALSE(applyingBlur(filled(4, 4, Qt::red), 12, std::nullopt, 1.6, QImage()).has_value()) << "a null mask";
}

TEST_F(ImageBlur, WithoutRadiusOnlyTheTintIsApplied)
{
    const QImage red = filled(10, 10, Qt::red);
    // Saturation 0 would turn red into grey 54. It stays pure red because saturation belongs to
    // the blurred layer, and radius 0 makes none.
    const QImage plain = *applyingBlur(red, 0, std::nullopt, 0.0);
    expectNear(plain.pixelColor(5, 5), Qt::red, 0);
    // Alpha 128 covers about half: red keeps 255 − 128 = 127 and blue gains 128.
    const QImage tinted = *applyingBlur(red, 0, QColor(0, 0, 255, 128), 0.0);
    expectNear(tinted.pixelColor(5, 5), QColor(127, 0, 128), 1);
}

TEST_F(ImageBlur, BlurSpreadsEdgesAndSaturationActsOnTheBlurredLayer)
{
    QImage halves = filled(200, 20, Qt::black);
    // The temporary painter ends with this statement, so nothing is still painting on the image
    // when it is read.
    QPainter(&halves).fillRect(100, 0, 100, 20, Qt::white);
    const QImage blurred = *applyingBlur(halves, 2, std::nullopt, 1.0);
    EXPECT_EQ(qRed(blurred.pixel(0, 10)), 0);
    EXPECT_EQ(qRed(blurred.pixel(199, 10)), 255);
    // Unblurred, the pixels beside the edge would be 0 and 255. The loose bounds only ask that
    // both moved towards each other.
    EXPECT_GT(qRed(blurred.pixel(99, 10)), 60);
    EXPECT_LT(qRed(blurred.pixel(100, 10)), 195);

    // Blurring a single colour changes nothing, which leaves the effect of saturation alone: red
    // at its luminance weight, 54.
    const QImage greyed = *applyingBlur(filled(20, 20, Qt::red), 1, std::nullopt, 0.0);
    expectNear(greyed.pixelColor(10, 10), QColor(54, 54, 54));
}

TEST_F(ImageBlur, MaskLimitsTheBlurredLayerAndResultIsAtScreenScale)
{
    setMainScreenScaleOverride(2.0);
    // This mask has an alpha channel, so its alpha decides: the blurred layer shows in the opaque
    // left half, although the paint is black.
    QImage mask = filled(30, 20, Qt::transparent);
    QPainter(&mask).fillRect(0, 0, 15, 20, Qt::black);
    const QImage result = *applyingBlur(filled(30, 20, Qt::red), 1, std::nullopt, 0.0, mask);
    EXPECT_EQ(result.size(), QSize(60, 40));
    EXPECT_EQ(result.devicePixelRatio(), 2.0);
    expectNear(*pixelColor(result, QPointF(5, 10)), QColor(54, 54, 54));
    // Outside the mask the original has to come back exactly, so there is no tolerance.
    expectNear(*pixelColor(result, QPointF(25, 10)), Qt::red, 0);

    // A format without alpha is judged by brightness instead: white shows the blurred layer and
    // black hides it.
    QImage greyMask(30, 20, QImage::Format_RGB32);
    greyMask.fill(Qt::black);
    QPainter(&greyMask).fillRect(0, 0, 15, 20, Qt::white);
    const QImage byLevel = *applyingBlur(filled(30, 20, Qt::red), 1, std::nullopt, 0.0, greyMask);
    expectNear(*pixelColor(byLevel, QPointF(5, 10)), QColor(54, 54, 54));
    expectNear(*pixelColor(byLevel, QPointF(25, 10)), Qt::red, 0);
}

TEST_F(ImageBlur, PresetsLayTheirTintOverTheBlur)
{
    struct Case {
        const char* name;
        std::optional<QImage> result;
        QColor expected;
    };
    // Flat black or white inputs survive the blur, so the result shows the tint's share alone. For
    // red over white, green and blue fall to 102, which means the tint covers 1 − 102 / 255 = 60%.
    const Case cases[] = {
        {"light", lightBlurred(filled(40, 40, Qt::black)), QColor(77, 77, 77)},
        {"extra light", extraLightBlurred(filled(40, 40, Qt::black)), QColor(203, 203, 203)},
        {"dark", darkBlurred(filled(40, 40, Qt::white)), QColor(89, 89, 89)},
        {"white tint", whiteTintBlurred(filled(40, 40, Qt::black), 0.5, 0.5, 5), QColor(64, 64, 64)},
        {"tint", tintBlurred(filled(40, 40, Qt::white), Qt::red), QColor(255, 102, 102)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops here if there is no result, because the next line dereferences the optional.
        ASSERT_TRUE(c.result.has_value());
        expectNear(c.result->pixelColor(20, 20), c.expected, 1);
    }
}
