// Image blur: box sizes and edges exact, saturation in 256ths, invalid input giving nothing.
#include "VeskKitCore/Graphics/BoxBlur.h"
#include "VeskKitCore/Graphics/ImageBlur.h"
#include "VeskKitCore/Graphics/ImageHelpers.h"
#include "VeskKitCore/Graphics/ScreenScale.h"

#include "ImageTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace VeskKitCore;
using ImageTestSupport::filled;

namespace {

QImage row(std::initializer_list<int> greys)
{
    QImage image(int(greys.size()), 1, QImage::Format_ARGB32_Premultiplied);
    int x = 0;
    for (const int grey : greys)
        image.setPixel(x++, 0, qRgba(grey, grey, grey, 255));
    return image;
}

std::vector<int> greysOf(const QImage& image)
{
    std::vector<int> greys;
    for (int x = 0; x < image.width(); ++x)
        greys.push_back(qRed(image.pixel(x, 0)));
    return greys;
}

void expectNear(const QColor& actual, const QColor& expected, int tolerance = 1)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance);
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
    const Case cases[] = {{12, 2, 81}, {12, 1, 41}, {1.2, 1, 5}, {1, 1, 3}, {10, 1, 33}, {0, 2, 1}, {1e300, 2, 0xFFFFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(BoxBlur::boxSize(c.radius, c.scale), c.box) << c.radius << " at " << c.scale;
}

TEST(BoxBlur, ConvolutionRepeatsTheEdges)
{
    QImage out(5, 1, QImage::Format_ARGB32_Premultiplied);
    BoxBlur::convolve(row({0, 0, 255, 0, 0}), out, 3);
    EXPECT_EQ(greysOf(out), (std::vector<int>{0, 85, 85, 85, 0}));
    BoxBlur::convolve(row({255, 0, 0, 0, 0}), out, 3);
    EXPECT_EQ(greysOf(out), (std::vector<int>{170, 85, 0, 0, 0}));
    // A box wider than the row repeats each end as often as the window reaches past it.
    BoxBlur::convolve(row({255, 0, 0, 0, 0}), out, 21);
    EXPECT_EQ(greysOf(out), (std::vector<int>{134, 121, 109, 97, 85}));
    // A box far wider than the image averages the repeated ends.
    BoxBlur::convolve(row({255, 255, 0, 0, 0}), out, 1001);
    for (const int grey : greysOf(out))
        EXPECT_NEAR(grey, 128, 2);

    QImage tall(1, 4, QImage::Format_ARGB32_Premultiplied);
    QImage column(1, 4, QImage::Format_ARGB32_Premultiplied);
    column.fill(Qt::black);
    column.setPixel(0, 3, qRgb(255, 255, 255));
    BoxBlur::convolve(column, tall, 3);
    EXPECT_EQ(qRed(tall.pixel(0, 2)), 85);
    EXPECT_EQ(qRed(tall.pixel(0, 3)), 170);
}

TEST(BoxBlur, SaturationMatrixCoefficientsIn256ths)
{
    const auto identity = BoxBlur::saturationMatrix(1.0);
    EXPECT_EQ(identity, (BoxBlur::ColorMatrix{256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256}));
    const auto grey = BoxBlur::saturationMatrix(0.0);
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
    EXPECT_LE(qRed(out.pixel(0, 0)), qAlpha(out.pixel(0, 0)));
}

TEST_F(ImageBlur, InvalidInputsGiveNothing)
{
    EXPECT_FALSE(applyingBlur(filled(1, 4, Qt::red, 2.0), 12, std::nullopt, 1.6).has_value()) << "smaller than a pixel";
    EXPECT_FALSE(applyingBlur(filled(4, 4, Qt::red), 12, std::nullopt, 1.6, QImage()).has_value()) << "a null mask";
}

TEST_F(ImageBlur, WithoutRadiusOnlyTheTintIsApplied)
{
    const QImage red = filled(10, 10, Qt::red);
    const QImage plain = *applyingBlur(red, 0, std::nullopt, 0.0);
    expectNear(plain.pixelColor(5, 5), Qt::red, 0);
    const QImage tinted = *applyingBlur(red, 0, QColor(0, 0, 255, 128), 0.0);
    expectNear(tinted.pixelColor(5, 5), QColor(127, 0, 128), 1);
}

TEST_F(ImageBlur, BlurSpreadsEdgesAndSaturationActsOnTheBlurredLayer)
{
    QImage halves = filled(200, 20, Qt::black);
    QPainter(&halves).fillRect(100, 0, 100, 20, Qt::white);
    const QImage blurred = *applyingBlur(halves, 2, std::nullopt, 1.0);
    EXPECT_EQ(qRed(blurred.pixel(0, 10)), 0);
    EXPECT_EQ(qRed(blurred.pixel(199, 10)), 255);
    EXPECT_GT(qRed(blurred.pixel(99, 10)), 60);
    EXPECT_LT(qRed(blurred.pixel(100, 10)), 195);

    const QImage greyed = *applyingBlur(filled(20, 20, Qt::red), 1, std::nullopt, 0.0);
    expectNear(greyed.pixelColor(10, 10), QColor(54, 54, 54));
}

TEST_F(ImageBlur, MaskLimitsTheBlurredLayerAndResultIsAtScreenScale)
{
    setMainScreenScaleOverride(2.0);
    QImage mask = filled(30, 20, Qt::transparent);
    QPainter(&mask).fillRect(0, 0, 15, 20, Qt::black);
    const QImage result = *applyingBlur(filled(30, 20, Qt::red), 1, std::nullopt, 0.0, mask);
    EXPECT_EQ(result.size(), QSize(60, 40));
    EXPECT_EQ(result.devicePixelRatio(), 2.0);
    expectNear(*pixelColor(result, QPointF(5, 10)), QColor(54, 54, 54));
    expectNear(*pixelColor(result, QPointF(25, 10)), Qt::red, 0);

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
    const Case cases[] = {
        {"light", lightBlurred(filled(40, 40, Qt::black)), QColor(77, 77, 77)},
        {"extra light", extraLightBlurred(filled(40, 40, Qt::black)), QColor(203, 203, 203)},
        {"dark", darkBlurred(filled(40, 40, Qt::white)), QColor(89, 89, 89)},
        {"white tint", whiteTintBlurred(filled(40, 40, Qt::black), 0.5, 0.5, 5), QColor(64, 64, 64)},
        {"tint", tintBlurred(filled(40, 40, Qt::white), Qt::red), QColor(255, 102, 102)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.result.has_value());
        expectNear(c.result->pixelColor(20, 20), c.expected, 1);
    }
}
