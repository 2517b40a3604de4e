// Made-up artwork: the same text always gives the same picture, and its cache stays within its cost.
#include "TolvaCore/Artwork/FakeArtworkGenerator.h"

#include "VeskKitCore/Graphics/ScreenScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tolva {
namespace {

// Pins down the artwork made from a text, from the seed through the random numbers, style and
// palette to the finished image. The exact values for "abc" matter because a change in any step
// would give existing texts a different picture. The remaining tests compare whole images and fill
// the cache past its limit.
TEST(FakeArtworkGeneratorTest, SeedsAndTheWorkedExample)
{
    EXPECT_EQ(FakeArtworkGenerator::seed(QString()), 5381u);
    // Starting from 5381, each character is added after multiplying by 33: 'a' gives 177670, 'b'
    // 5863208 and 'c' 193485963. The empty text above therefore stays at 5381.
    EXPECT_EQ(FakeArtworkGenerator::seed(QStringLiteral("abc")), 193485963u);
    EXPECT_NE(FakeArtworkGenerator::seed(QStringLiteral("Abc")), FakeArtworkGenerator::seed(QStringLiteral("abc")));
    FakeArtworkGenerator::SeededGenerator generator(193485963);
    EXPECT_EQ(generator.next(), 209352794954338034u);
    EXPECT_EQ(FakeArtworkGenerator::style(QStringLiteral("abc")), FakeArtworkGenerator::Style::minimal);

    const auto palette = FakeArtworkGenerator::palette(QStringLiteral("abc"));
    EXPECT_FALSE(palette.lightAccent);
    EXPECT_FALSE(palette.darkAccent);
    EXPECT_EQ(palette.harmony, FakeArtworkGenerator::Harmony::monochrome);
    EXPECT_NEAR(palette.baseHue, 19.6025, 1e-9);
    ASSERT_EQ(palette.colors.size(), 4u);
    // In a monochrome palette the four colours share the base hue. hsvHueF returns a fraction of
    // the circle, hence the factor 360, and QColor stores hues coarsely, hence the wider
    // tolerance.
    for (const QColor& colour : palette.colors)
        EXPECT_NEAR(colour.hsvHueF() * 360.0, 19.6025, 0.05);
}

TEST(FakeArtworkGeneratorTest, TheSameTextGivesTheSamePicture)
{
    // At scale 1 the 120 points asked for are 120 pixels, whatever screen the test runs on.
    VeskKitCore::setMainScreenScaleOverride(1.0);
    for (const char* text : {"abc", "Blue Train", "", "Ω", "Kind of Blue", "1", "Abbey Road", "x"}) {
        const auto first = FakeArtworkGenerator::generateArtwork(QString::fromUtf8(text), QSizeF(120, 120));
        const auto second = FakeArtworkGenerator::generateArtwork(QString::fromUtf8(text), QSizeF(120, 120));
        ASSERT_TRUE(first && second) << text;
        EXPECT_EQ(first->size(), QSize(120, 120));
        EXPECT_EQ(*first, *second) << text;
    }
    EXPECT_NE(*FakeArtworkGenerator::generateArtwork(QStringLiteral("abc"), QSizeF(64, 64)),
              *FakeArtworkGenerator::generateArtwork(QStringLiteral("abd"), QSizeF(64, 64)));
    // The override is global, so it is lifted for the tests that follow.
    VeskKitCore::setMainScreenScaleOverride(std::nullopt);
}

TEST(FakeArtworkGeneratorTest, TheCostLimitBoundsTheCache)
{
    FakeArtworkGenerator generator;
    const QImage image(1, 1, QImage::Format_RGB32);
    // Eleven entries at the standard cost are one too many: ten stay and the first one inserted is
    // dropped.
    for (int i = 0; i < 11; ++i)
        generator.cache().insert(QString::number(i), image, FakeArtworkGenerator::entryCost);
    EXPECT_EQ(generator.cache().count(), 10u);
    EXPECT_FALSE(generator.cache().contains(QStringLiteral("0")));
}

} // namespace
} // namespace Tolva
