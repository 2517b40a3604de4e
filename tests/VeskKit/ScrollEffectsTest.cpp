// Scroll effects collapse large titles by the offset; pager, glass and card motion hold to their sums.
#include "VeskKit/Device/Device.h"
#include "VeskKit/Modal/CardMotion.h"
#include "VeskKit/Pane/ScrollEffects.h"
#include "VeskKit/Paging/PagerGeometry.h"
#include "VeskKit/Views/GlassAppearance.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VeskKit;
using namespace VeskKit::ScrollEffects;

// Checks pure layout and appearance rules against worked numbers: title collapse, edge masks,
// pager offsets, glass looks, device metrics and card motion. Each test passes plain inputs to
// free or static functions and compares the result, so no window or event loop is involved and the
// tests share no state. Many rows sit on a boundary or feed in a degenerate value, such as a zero
// viewport or NaN, because those are where a changed formula shows first.
TEST(ScrollEffects, LargeTitleCollapsesAgainstScrollOffsets)
{
    struct Case {
        // Scroll distance in points; negative means the content is pulled down past its top.
        double s;
        // Turns false once the distance reaches the full band, here at 39.
        bool barTitleHidden;
        // The height is 54 - s, and the scale is 0.75 + alpha / 4 in each row. Alpha is 1 - s / 39
        // when scrolling up: at 19.5 it is 0.5 and the scale 0.875. Pulling down counts only a
        // quarter, so -39 gives 1.25 and not 2. Alpha is not clamped either way: at 54 it falls to
        // about -0.38.
        double containerHeight, scale, alpha;
    };
    // Defaults: height 54, threshold 15, so the band is 39 points.
    const Case cases[] = {
        {0.0, true, 54.0, 1.0, 1.0},
        {19.5, true, 34.5, 0.875, 0.5},
        {39.0, false, 15.0, 0.75, 0.0},
        {54.0, false, 0.0, 0.75 + (1.0 - 54.0 / 39.0) / 4.0, 1.0 - 54.0 / 39.0},
        {-39.0, true, 93.0, 1.0625, 1.25},
    };
    for (const Case& c : cases) {
        TitleInputs inputs;
        inputs.scrollDistance = c.s;
        inputs.usesStandardLargeTitle = true;
        const auto effect = titleEffect(inputs);
        ASSERT_TRUE(effect) << c.s;
        EXPECT_EQ(effect->barTitleHidden, c.barTitleHidden) << c.s;
        EXPECT_NEAR(effect->largeTitleContainerHeight, c.containerHeight, 1e-9) << c.s;
        EXPECT_NEAR(effect->largeTitleScale, c.scale, 1e-9) << c.s;
        EXPECT_NEAR(effect->largeTitleAlpha, c.alpha, 1e-9) << c.s;
        // The scroll indicator starts below the title, so it follows the container: at 19.5 the
        // inset is 34.5 + 56 = 90.5.
        EXPECT_NEAR(effect->indicatorTopInset, c.containerHeight + 56.0, 1e-9) << c.s;
    }
    // Without a large title and without the bar behaviour nothing is driven.
    EXPECT_FALSE(titleEffect(TitleInputs{}));
    // A band of zero height (title as high as the threshold) does not divide by zero.
    TitleInputs flat;
    flat.usesStandardLargeTitle = true;
    flat.largeTitleHeight = 15.0;
    flat.scrollDistance = 5.0;
    const auto effect = titleEffect(flat);
    ASSERT_TRUE(effect);
    EXPECT_TRUE(std::isfinite(effect->largeTitleScale));
    // With no band to cross, 5 points of scrolling count as fully collapsed, so alpha is 0 and not
    // infinite.
    EXPECT_DOUBLE_EQ(effect->largeTitleAlpha, 0.0);
}

TEST(ScrollEffects, InlineTitleScaleAndMask)
{
    // The lower bound is the ratio of the two sizes, 17 / 34 = 0.5. A scroll of 20 lands halfway
    // at 0.75, 80 stops at the bound, and a negative scroll stays at 1.
    EXPECT_DOUBLE_EQ(inlineTitleScale(0.0, 17, 34, 300, 100, false), 1.0);
    EXPECT_DOUBLE_EQ(inlineTitleScale(20.0, 17, 34, 300, 100, false), 0.75);
    EXPECT_DOUBLE_EQ(inlineTitleScale(80.0, 17, 34, 300, 100, false), 0.5);
    EXPECT_DOUBLE_EQ(inlineTitleScale(-10.0, 17, 34, 300, 100, false), 1.0);
    // With the last argument true the title keeps its full size; otherwise the bound here would be
    // 15 / 28, about 0.54.
    EXPECT_DOUBLE_EQ(inlineTitleScale(80.0, 15, 28, 300, 100, true), 1.0);

    // At the top each stop is opaque, so the mask hides nothing; once scrolled, the first stop
    // drops to 0.02 while the last stays opaque.
    const auto atTop = maskAlphas(defaultDimmingGradient(), false);
    for (double alpha : atTop)
        EXPECT_DOUBLE_EQ(alpha, 1.0);
    const auto scrolled = maskAlphas(defaultDimmingGradient(), true);
    EXPECT_NEAR(scrolled.front(), 0.02, 1e-12);
    EXPECT_NEAR(scrolled.back(), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(maskColorEase(0.25), 0.125);
    EXPECT_DOUBLE_EQ(maskColorEase(1.0), 1.0);
    // The first stop lies a tenth of the way along the 56 points.
    EXPECT_NEAR(maskLocations(defaultDimmingGradient(), 56.0, 0.0).front(), 5.6, 1e-12);
}

TEST(PagerGeometry, OffsetsNeverNegativeAndPagesNeverDivideByZero)
{
    using namespace VeskKit::PagerGeometry;
    // Limited to content minus viewport, 1560 - 1000 = 560, so the last page ends flush with the
    // row.
    EXPECT_DOUBLE_EQ(scrollOffset(3, false, 1000, 1560), 560.0);
    EXPECT_DOUBLE_EQ(scrollOffset(0, false, 1000, 1560), 0.0);
    // A row narrower than the viewport: no negative offset (the reading gave −230).
    for (int page : {0, 1, 2})
        EXPECT_DOUBLE_EQ(scrollOffset(page, false, 1000, 770), 0.0) << page;
    // In this mode a page is as wide as the viewport: 2 * 320 = 640. Page -1 would give -320 and
    // is held at 0.
    EXPECT_DOUBLE_EQ(scrollOffset(2, true, 320, 960), 640.0);
    EXPECT_DOUBLE_EQ(scrollOffset(-1, true, 320, 960), 0.0);
    EXPECT_EQ(pageIndex(790, false, 1000), 2);
    // A page counts only once it is fully reached: 639 / 320 is just under 2 and yields 1.
    EXPECT_EQ(pageIndex(639, true, 320), 1);
    EXPECT_EQ(pageIndex(500, true, 0), 0);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast.
    EXPECT_EQ(pageIndex(NAN, true, 320), 0);
    EXPECT_DOUBLE_EQ(scrollProgress(160, 320), 0.5);
    EXPECT_DOUBLE_EQ(scrollProgress(160, 0), 0.0);
}

TEST(GlassAppearance, LooksFromATableOfContainerColours)
{
    GlassAppearance::Inputs white;
    // The container colour stays at its default here; only the floating flag changes between the
    // two halves.
    white.isFloating = false;
    GlassAppearance look = GlassAppearance::make(white);
    ASSERT_TRUE(look.contentColor);
    EXPECT_NEAR(look.contentColor->alphaF(), 0.05, 0.01);
    EXPECT_EQ(look.contentColor->red(), 0);
    EXPECT_EQ(look.borderWidth, 0.0);
    EXPECT_EQ(look.effect, GlassAppearance::Effect::none);
    EXPECT_FALSE(look.viewShadow.isVisible());

    white.isFloating = true;
    for (double scale : {1.0, 2.0, 3.0}) {
        white.screenScale = scale;
        look = GlassAppearance::make(white);
        // The border is not one physical pixel throughout: at scale 3 it stays 0.5 instead of
        // shrinking to a third.
        EXPECT_DOUBLE_EQ(look.borderWidth, scale == 1.0 ? 1.0 : 0.5) << scale;
    }
    EXPECT_EQ(look.effect, GlassAppearance::Effect::thinLight);
    EXPECT_NEAR(look.contentColor->alphaF(), 0.42, 0.01);
    EXPECT_NEAR(look.borderColor.alphaF(), 0.84, 0.01);
    EXPECT_EQ(look.viewShadow, GlassAppearance::softShadow());

    GlassAppearance::Inputs black;
    black.containerColor = Qt::black;
    look = GlassAppearance::make(black);
    EXPECT_EQ(look.effect, GlassAppearance::Effect::ultraThinDark);
    EXPECT_FALSE(look.contentColor);
    EXPECT_NEAR(look.borderColor.alphaF(), 0.12, 0.01);

    GlassAppearance::Inputs muted;
    muted.isFloating = false;
    muted.isMuted = true;
    muted.keyWindowIsPhoneOrAbsent = true;
    // For a muted, flat view the key window decides: a phone window or none leaves the content
    // unfilled.
    EXPECT_FALSE(GlassAppearance::make(muted).contentColor);
    muted.keyWindowIsPhoneOrAbsent = false;
    EXPECT_TRUE(GlassAppearance::make(muted).contentColor);
}

TEST(Device, RulesOfTheMetrics)
{
    using Idiom = Device::Idiom;
    // The third number is the bottom inset. A phone loses 10 points, 34 to 24, but an inset of 0
    // stays 0 and does not turn negative; a pad is left alone, and an unknown idiom is treated as
    // a phone.
    EXPECT_EQ(Device::adjustedSafeAreaInsets({0, 0, 34, 0}, Idiom::phone).bottom, 24.0);
    EXPECT_EQ(Device::adjustedSafeAreaInsets({0, 0, 20, 0}, Idiom::pad).bottom, 20.0);
    EXPECT_EQ(Device::adjustedSafeAreaInsets({0, 0, 0, 0}, Idiom::phone).bottom, 0.0);
    EXPECT_EQ(Device::adjustedSafeAreaInsets({0, 0, 34, 0}, std::nullopt).bottom, 24.0);
    EXPECT_EQ(Device::statusBarHeightFor(44.0, 47.0, false), 44.0);
    // The larger second value, 59, overrides the reported 44 with 54, while 47 does not. With no
    // reported height the flag chooses between 0 and 20.
    EXPECT_EQ(Device::statusBarHeightFor(44.0, 59.0, false), 54.0);
    EXPECT_EQ(Device::statusBarHeightFor(std::nullopt, 0.0, true), 0.0);
    EXPECT_EQ(Device::statusBarHeightFor(std::nullopt, 0.0, false), 20.0);
    EXPECT_TRUE(Device::isCompactScreenHeight(812));
    EXPECT_FALSE(Device::isCompactScreenHeight(811));
    EXPECT_TRUE(Device::isFourInchNativeHeight(1136));
    EXPECT_EQ(Device::tierForModel(QStringLiteral("iPhone9,3")), Device::Tier::tier3);
    EXPECT_EQ(Device::tierForModel(QStringLiteral("iPad12,2")), Device::Tier::tier2);
    EXPECT_EQ(Device::tierForModel(QStringLiteral("iPhone14,2")), Device::Tier::tier1);
    // An identifier that names no phone or pad falls into tier 1.
    EXPECT_EQ(Device::tierForModel(QStringLiteral("x86_64")), Device::Tier::tier1);
    // 0.3 points are 0.6 pixels at scale 2, which become one pixel, or 0.5 points; at scale 3, 0.9
    // pixels become one, a third of a point.
    EXPECT_DOUBLE_EQ(roundedToScreenScale(0.3, 2.0), 0.5);
    EXPECT_NEAR(roundedToScreenScale(0.3, 3.0), 1.0 / 3.0, 1e-12);
    EXPECT_TRUE(Device::isMac());
    EXPECT_EQ(Device::symbolConfiguration(), (SymbolConfiguration{17.0, QFont::Normal, SymbolConfiguration::Scale::small}));
    EXPECT_FALSE(Device::modelIdentifier().isEmpty());
}

TEST(CardMotion, EntranceStartsTiltedLowAndFarAndEndsFlat)
{
    const CardMotion::Frame start = CardMotion::frameAt(0.0, true, 900.0);
    // A third of the 900 passed in; the tilt below is -8 degrees in radians.
    EXPECT_NEAR(start.translationY, 300.0, 1e-9);
    EXPECT_NEAR(start.translationZ, -42.0, 1e-9);
    EXPECT_NEAR(start.rotationX, -0.13962634, 1e-9);
    EXPECT_DOUBLE_EQ(start.opacity, 0.0);
    const CardMotion::Frame end = CardMotion::frameAt(0.58, true, 900.0);
    EXPECT_DOUBLE_EQ(end.translationY, 0.0);
    EXPECT_DOUBLE_EQ(end.rotationX, 0.0);
    EXPECT_DOUBLE_EQ(end.opacity, 1.0);
    // The resting card must map to an exact identity, so it is drawn just as it would be without
    // any motion.
    EXPECT_TRUE(CardMotion::transform(end, QRectF(100, 100, 400, 300)).isIdentity());
    // A tilted card is drawn through a projective transform; far away it draws smaller.
    const QTransform tilted = CardMotion::transform(start, QRectF(100, 100, 400, 300));
    EXPECT_TRUE(tilted.type() == QTransform::TxProject);
    // Only the depth differs from rest here, so the smaller width comes from distance and not from
    // tilt.
    const QTransform far = CardMotion::transform({0.0, 0.0, -42.0, 1.0}, QRectF(0, 0, 400, 300));
    EXPECT_LT(far.mapRect(QRectF(0, 0, 400, 300)).width(), 400.0);
    EXPECT_DOUBLE_EQ(CardMotion::frameAt(0.16, false, 900.0).opacity, 0.0);
    EXPECT_DOUBLE_EQ(CardMotion::pushedTranslation(900, 400), -606.0);
    // Half of the height lost, (600 - 900) / 2, which keeps the card centred in what remains.
    EXPECT_DOUBLE_EQ(CardMotion::keyboardCentreOffset(900, 600), -150.0);
}
