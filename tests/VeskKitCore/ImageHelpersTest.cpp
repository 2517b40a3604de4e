// Image helpers read pixels in points within the edges, average by alpha, and resize and tint at screen scale.
#include "VeskKitCore/Graphics/ImageHelpers.h"
#include "VeskKitCore/Graphics/ScreenScale.h"

#include "ImageTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace VeskKitCore;
using ImageTestSupport::filled;

namespace {

// Thirds of red, green and blue from left to right.
QImage stripes(int width, int height)
{
    // Red fills the whole picture first and blue takes all that remains, so a width not divisible
    // by three leaves no gap. Width 10 gives 3 red, 3 green and 4 blue columns.
    QImage image = filled(width, height, Qt::red);
    QPainter painter(&image);
    painter.fillRect(width / 3, 0, width / 3, height, Qt::green);
    painter.fillRect(2 * width / 3, 0, width - 2 * width / 3, height, Qt::blue);
    return image;
}

using ImageHelpers = ImageTestSupport::PinnedScreenScale<2>;

} // namespace

TEST_F(ImageHelpers, PixelColorIsReadInPointsAndNeverPastTheEdges)
{
    QImage image = filled(4, 2, Qt::black, 2.0); // 2 × 1 points
    image.setPixelColor(3, 0, Qt::red);
    // 1.5 points at ratio 2 is pixel 3, the red one. Reading the point as a pixel would hit column
    // 1 and give black.
    EXPECT_EQ(pixelColor(image, QPointF(1.5, 0)), QColor(Qt::red));
    EXPECT_EQ(pixelColor(image, QPointF(0, 0)), QColor(Qt::black));
    // Relative positions are shares of the size: 0.9 × 2 points × ratio 2 = 3.6, which falls in
    // pixel 3.
    EXPECT_EQ(pixelColorAtRelative(image, QPointF(0.9, 0.25)), QColor(Qt::red));
    // The far edges are exclusive, as 2 points would be pixel 4 of 0 to 3. The slightly negative
    // points must not be cut to pixel 0.
    const QPointF outside[] = {{2, 0}, {0, 1}, {-0.1, 0}, {0, -0.1}};
    for (const QPointF& point : outside)
        EXPECT_FALSE(pixelColor(image, point).has_value()) << point.x() << "," << point.y();
    EXPECT_FALSE(pixelColor(QImage(), QPointF(0, 0)).has_value());
}

TEST_F(ImageHelpers, AverageColorWeighsColoursByAlpha)
{
    QImage halves = filled(10, 10, Qt::red);
    QPainter(&halves).fillRect(5, 0, 5, 10, Qt::blue);
    const QColor mixed = *averageColor(halves);
    EXPECT_NEAR(mixed.redF(), 0.5, 0.01);
    EXPECT_NEAR(mixed.blueF(), 0.5, 0.01);
    EXPECT_EQ(mixed.alpha(), 255);

    QImage half = filled(10, 10, Qt::transparent);
    QPainter(&half).fillRect(0, 0, 5, 10, Qt::red);
    const QColor redHalf = *averageColor(half);
    // Transparent pixels lower the alpha but not the colour: a plain average of the channels would
    // give a red of about 128.
    EXPECT_EQ(redHalf.red(), 255);
    EXPECT_NEAR(redHalf.alphaF(), 0.5, 0.01);

    EXPECT_FALSE(averageColor(QImage()).has_value());
}

TEST_F(ImageHelpers, ResizedToFitFillsAlongTheShorterSideAndCentres)
{
    struct Case {
        QSizeF image;
        QSizeF target;
        QRectF draw;
    };
    // The larger of the two ratios wins, so the target is covered and the excess is cut evenly.
    // For 300 × 200 into 100 × 100, 1/2 beats 1/3, giving 150 × 100, and half of the extra 50
    // makes x = −25.
    const Case cases[] = {
        {{300, 200}, {100, 100}, {-25, 0, 150, 100}},
        {{200, 300}, {100, 100}, {0, -25, 100, 150}},
        {{50, 50}, {200, 100}, {0, -50, 200, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resizedToFitDrawRect(c.image, c.target), c.draw) << c.image.width() << "x" << c.image.height();

    const QImage fitted = resizedToFit(stripes(300, 200), QSizeF(100, 100));
    EXPECT_EQ(fitted.size(), QSize(200, 200)); // at the screen's scale
    EXPECT_EQ(fitted.devicePixelRatio(), 2.0);
    // The middle stripe, 50 points wide after scaling, sits in the centre of the crop.
    EXPECT_EQ(*pixelColor(fitted, QPointF(10, 50)), QColor(Qt::red));
    // The green stripe is 100 pixels wide, so it covers 25 to 75 points after halving and shifting
    // by −25.
    EXPECT_EQ(*pixelColor(fitted, QPointF(50, 50)), QColor(Qt::green));
    EXPECT_EQ(*pixelColor(fitted, QPointF(90, 50)), QColor(Qt::blue));
}

TEST_F(ImageHelpers, RedrawsHaveTheirCanvasSizeAndClipCorners)
{
    const QImage source = filled(300, 200, Qt::red);
    EXPECT_EQ(pointSize(scaled(source, 0.5)), QSizeF(150, 100));
    // 150 × 100 points at the pinned scale of 2 need as many pixels as the source has at ratio 1.
    EXPECT_EQ(scaled(source, 0.5).size(), QSize(300, 200));
    EXPECT_EQ(pointSize(aspectFitted(source, QSizeF(100, 100))).width(), 100);
    // The exact height is 200 / 3 = 66.67 points. The range of 66 to 67 leaves room for rounding
    // to whole pixels or points.
    EXPECT_NEAR(pointSize(aspectFitted(source, QSizeF(100, 100))).height(), 66.5, 0.5);

    const QImage rounded = rendered(source, QSizeF(100, 100), QPointF(0, 0), std::nullopt, 20);
    // With radius 20 the corner's circle is centred at (20, 20). The point (1, 1) is about 27 away
    // from it, so it is clipped.
    EXPECT_EQ(pixelColor(rounded, QPointF(1, 1))->alpha(), 0);
    EXPECT_EQ(*pixelColor(rounded, QPointF(50, 50)), QColor(Qt::red));

    // The source is stretched into the right half of the canvas, and the uncovered left half stays
    // transparent.
    const QImage placed = rendered(source, QSizeF(100, 100), QPointF(50, 0), QSizeF(50, 100));
    EXPECT_EQ(pixelColor(placed, QPointF(25, 50))->alpha(), 0);
    EXPECT_EQ(*pixelColor(placed, QPointF(75, 50)), QColor(Qt::red));
    EXPECT_TRUE(rendered(source, QSizeF(0, 10), QPointF(0, 0)).isNull());
}

TEST_F(ImageHelpers, TintFillsThroughTheAlphaAndKeepsTheScale)
{
    QImage shape = filled(8, 8, Qt::transparent);
    QPainter(&shape).fillRect(0, 0, 4, 8, QColor(0, 0, 0, 255));
    // A ratio unlike the pinned screen scale of 2 shows that the result takes its scale from the
    // image.
    shape.setDevicePixelRatio(3.0);
    // The namespace is spelled out because the new variable hides the function of the same name,
    // even in its own initializer.
    const QImage tinted = VeskKitCore::tinted(shape, Qt::blue);
    EXPECT_EQ(tinted.size(), shape.size());
    EXPECT_EQ(tinted.devicePixelRatio(), 3.0);
    EXPECT_EQ(tinted.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(tinted.pixelColor(6, 1).alpha(), 0);
    EXPECT_TRUE(VeskKitCore::tinted(QImage(), Qt::blue).isNull());
}

TEST_F(ImageHelpers, PngComparison)
{
    const QImage red = filled(4, 4, Qt::red);
    // Built separately, so it shares no pixels with red and equality has to come from the content.
    QImage otherRed = filled(4, 4, Qt::red);
    QImage changed = otherRed.copy();
    changed.setPixelColor(0, 0, Qt::green);
    EXPECT_TRUE(isEqualByPngData(QImage(), QImage()));
    EXPECT_FALSE(isEqualByPngData(red, QImage()));
    EXPECT_FALSE(isEqualByPngData(QImage(), red));
    EXPECT_TRUE(isEqualByPngData(red, red));
    EXPECT_TRUE(isEqualByPngData(red, otherRed));
    EXPECT_FALSE(isEqualByPngData(red, changed));
}

TEST(ScreenScale, OverrideWinsAndTheScreenAnswersWithoutIt)
{
    setMainScreenScaleOverride(3.0);
    EXPECT_EQ(mainScreenScale(), 3.0);
    // This test has no fixture to clear the override, so it must do so itself, both to reach the
    // real screen and for the tests that follow.
    setMainScreenScaleOverride(std::nullopt);
    EXPECT_EQ(mainScreenScale(), 1.0); // the offscreen screen
    EXPECT_EQ(transparentCanvas(QSizeF(10, 5), 3.0).size(), QSize(30, 15));
}
