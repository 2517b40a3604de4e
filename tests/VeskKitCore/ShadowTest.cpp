// Shadows compare by every field, and a drawn shadow's colour carries its opacity.
#include "VeskKitCore/Graphics/Shadow.h"

#include <gtest/gtest.h>

using VeskKitCore::Shadow;

TEST(Shadow, EqualityComparesEveryField)
{
    const Shadow base(8, QSizeF(0, 2), 0.3f);
    // A plain number as offset is the vertical one: 2.0 equals QSizeF(0, 2). The match also shows
    // that the colour left out is black.
    EXPECT_EQ(base, Shadow(8, 2.0, 0.3f, Qt::black));
    EXPECT_NE(base, Shadow(8, QSizeF(0, 2), 0.3f, Qt::blue));
    EXPECT_NE(base, Shadow(8, QSizeF(1, 2), 0.3f));
    EXPECT_NE(base, Shadow(9, QSizeF(0, 2), 0.3f));
    EXPECT_NE(base, Shadow(8, QSizeF(0, 2), 0.4f));
}

TEST(Shadow, NoneIsInvisibleAndDrawnColourCarriesTheOpacity)
{
    const Shadow& none = Shadow::none();
    EXPECT_EQ(none.radius, 0);
    EXPECT_EQ(none.offset, QSizeF(0, 0));
    EXPECT_EQ(none.opacity, 0.0f);
    EXPECT_EQ(none.color, QColor(Qt::black));
    EXPECT_FALSE(none.isVisible());
    // The same address means one shared object, not a new one for each call.
    EXPECT_EQ(&none, &Shadow::none());

    const Shadow soft(4, 1.0, 0.5f, QColor(255, 0, 0, 128));
    EXPECT_TRUE(soft.isVisible());
    // The colour's alpha is multiplied by the opacity: 128 / 255 is about 0.502, times 0.5 gives
    // 0.251, within the tolerance.
    EXPECT_NEAR(soft.effectiveColor().alphaF(), 0.25, 1e-3);
    EXPECT_EQ(soft.effectiveColor().red(), 255);
}
