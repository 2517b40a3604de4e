// A shadow effect takes radius, offset and colour; no shadow removes only its own effect.
#include "VeskKitCoreUI/ShadowEffect.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <gtest/gtest.h>

using namespace VeskKitCore;

TEST(ShadowEffect, AppliesRadiusOffsetAndColourAndNoneRemovesIt)
{
    QWidget view;
    applyShadow(Shadow(6, QSizeF(1, 3), 0.5f, Qt::red), &view);
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(view.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->blurRadius(), 12);
    EXPECT_EQ(effect->offset(), QPointF(1, 3));
    EXPECT_EQ(effect->color().red(), 255);
    EXPECT_NEAR(effect->color().alphaF(), 0.5, 0.01);

    applyShadow(Shadow(2, 1.0, 0.2f), &view);
    EXPECT_EQ(view.graphicsEffect(), effect); // updated in place
    EXPECT_EQ(effect->blurRadius(), 4);

    applyShadow(Shadow::none(), &view);
    EXPECT_EQ(view.graphicsEffect(), nullptr);

    // Another kind of effect is left alone by an invisible shadow.
    auto* fade = new QGraphicsOpacityEffect;
    view.setGraphicsEffect(fade);
    applyShadow(Shadow::none(), &view);
    EXPECT_EQ(view.graphicsEffect(), fade);
}
