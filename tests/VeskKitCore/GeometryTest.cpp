// Geometry helpers round, fit and scale about an anchor that stays in place.
#include "VeskKitCore/Graphics/Geometry.h"

#include <gtest/gtest.h>

using namespace VeskKitCore;

TEST(Geometry, RoundingOfPointsAndRectangles)
{
    const QPointF point(2.5, -2.5);
    EXPECT_EQ(rounded(point), QPointF(3, -3)); // halves away from zero
    EXPECT_EQ(ceiled(point), QPointF(3, -2));
    EXPECT_EQ(floored(point), QPointF(2, -3));
    const QRectF rect(0.4, 1.5, 10.6, -0.5);
    EXPECT_EQ(rounded(rect), QRectF(0, 2, 11, -1));
    EXPECT_EQ(ceiled(rect), QRectF(1, 2, 11, -0.0));
    EXPECT_EQ(floored(rect), QRectF(0, 1, 10, -1));
}

TEST(Geometry, ConstructionsAndInsets)
{
    EXPECT_EQ(oneMinus(0.25), QPointF(0.75, 0.75));
    EXPECT_EQ(rectCentered(QPointF(50, 40), QSizeF(20, 10)), QRectF(40, 35, 20, 10));
    EXPECT_EQ(insetBy(QRectF(0, 0, 100, 50), QMarginsF(10, 5, 20, 15)), QRectF(10, 5, 70, 30));
    EXPECT_EQ(QPointF(1, 2) + QPointF(3, 4), QPointF(4, 6));
    EXPECT_EQ(-QPointF(1, -2), QPointF(-1, 2));
}

TEST(Geometry, AspectRatioFitsAndCentres)
{
    EXPECT_EQ(rectWithAspectRatioInside(QSizeF(300, 200), QRectF(0, 0, 100, 100)), QRectF(0, 50.0 / 3.0, 100, 200.0 / 3.0));
    EXPECT_EQ(rectWithAspectRatioInside(QSizeF(1, 2), QRectF(10, 10, 100, 100)), QRectF(35, 10, 50, 100));
}

TEST(Geometry, ScalingAboutAnAnchorKeepsTheAnchorInPlace)
{
    const QRectF frame(10, 20, 100, 50);
    // Bottom-left anchor: the bottom-left corner stays.
    EXPECT_EQ(scaledAboutAnchor(frame, 0.5, std::nullopt, QPointF(0, 1)), QRectF(10, 45, 50, 25));
    // Centre anchor with different vertical scale: the centre stays.
    const QRectF squashed = scaledAboutAnchor(frame, 2, 0.5, QPointF(0.5, 0.5));
    EXPECT_EQ(squashed.center(), frame.center());
    EXPECT_EQ(squashed.size(), QSizeF(200, 25));
    // A scale of 0 counts as 1; the offset is measured in the scaled space.
    EXPECT_EQ(scaledAboutAnchor(frame, 0, std::nullopt, QPointF(0.5, 0.5)), frame);
    EXPECT_EQ(scaledAboutAnchor(frame, 2, std::nullopt, QPointF(0, 0), QPointF(5, -5)), QRectF(20, 10, 200, 100));
}
