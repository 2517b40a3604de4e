// Colour helpers: hex read strictly with a grey fallback, channels rounded, brightness judged as the eye sees it.
#include "VeskKitCore/Graphics/ColorHelpers.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace VeskKitCore;

namespace {

// Tests the reading, writing, brightness, darkening and random choice of colours against worked
// values. Channels are compared as whole numbers from 0 to 255 where they must be exact, and with
// a small tolerance where QColor rounds a fraction to its 16-bit storage. Several tests also pass
// an invalid QColor to fix what the helpers make of it.
void expectRgb(const QColor& color, int red, int green, int blue)
{
    EXPECT_EQ(color.red(), red);
    EXPECT_EQ(color.green(), green);
    EXPECT_EQ(color.blue(), blue);
    EXPECT_EQ(color.alpha(), 255);
}

} // namespace

TEST(ColorHelpers, HexStringsReadSixDigitsAndFallBackToGrey)
{
    struct Case {
        QString text;
        bool isGrey;
    };
    // Six hex digits in either case are accepted, with one optional # and with blanks around them.
    // Three or seven digits, a second #, a wrong letter or an empty text give grey. "+FF800" has
    // six characters, so a number parser that accepts a sign would let it through.
    const Case cases[] = {
        {"#ff8000", false}, {"  FF8000\n", false}, {"ff8000", false}, {"#FF8000", false},
        {"#FFF", true},     {"", true},            {"#GG8000", true}, {"+FF800", true},
        {"##FF8000", true}, {"#FF80000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QColor color = colorFromHexString(c.text);
        if (c.isGrey) {
            // Compared as a fraction because 0.7 × 255 = 178.5 falls between two whole channel
            // values.
            EXPECT_NEAR(color.redF(), 0.7, 1e-4);
            EXPECT_EQ(color.red(), color.green());
            EXPECT_EQ(color.green(), color.blue());
            EXPECT_EQ(color.alpha(), 255);
        } else {
            expectRgb(color, 255, 128, 0);
        }
    }
}

TEST(ColorHelpers, IntegerComponentsAndHexValues)
{
    expectRgb(colorFromHex(0x123456), 0x12, 0x34, 0x56);
    expectRgb(colorFromRgb255(255, 128, 0), 255, 128, 0);
    // 51 / 255 = 0.2, so components are scaled by 255 and not by 256.
    EXPECT_NEAR(colorFromRgb255(51, 0, 0).redF(), 0.2, 1e-4);
}

TEST(ColorHelpers, HexStringRoundsEachChannel)
{
    EXPECT_EQ(hexString(QColor::fromRgbF(1, 0, 0)), "#FF0000");
    // 10 is written as 0A, so a channel below 16 keeps its leading zero; 171 is AB and 254 is FE.
    EXPECT_EQ(hexString(colorFromRgb255(10, 171, 254)), "#0AABFE");
    // 0.5 × 255 = 127.5 rounds away from zero.
    EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), "#808080");
    // An invalid colour is written as black, not as an empty text.
    EXPECT_EQ(hexString(QColor()), "#000000");
    EXPECT_EQ(hexString(colorFromHexString("#a1b2c3")), "#A1B2C3");
}

TEST(ColorHelpers, PerceivedBrightnessAgainstThreshold)
{
    EXPECT_TRUE(isBrighter(Qt::white, 0.5));
    EXPECT_FALSE(isBrighter(Qt::black, 0.5));
    EXPECT_TRUE(isBrighter(QColor::fromRgbF(0.5f, 0.5f, 0.5f), 0.5));
    // Green weighs 587/1000, blue only 114/1000.
    EXPECT_TRUE(isLight(QColor(0, 255, 0), 0.58));
    // With equal weights green and blue would both come to about 0.33, and this check and the one
    // for green would both fail.
    EXPECT_FALSE(isLight(QColor(0, 0, 255), 0.2));
    // A colour without components counts as light only for a threshold of 0 or less.
    EXPECT_TRUE(isLight(QColor(), 0.0));
    EXPECT_FALSE(isLight(QColor(), 0.01));
}

TEST(ColorHelpers, DarkenedMovesBrightnessAndForNegativeAmountsSaturation)
{
    const QColor dim = QColor::fromHsvF(0.5f, 0.6f, 0.1f, 0.8f);

    // A value of 0.1 less 0.2 would be -0.1, so the result has to stop at 0, with saturation and
    // alpha unchanged.
    const QColor darker = darkened(dim, 0.2);
    EXPECT_NEAR(darker.valueF(), 0.0, 1e-4);
    EXPECT_NEAR(darker.hsvSaturationF(), 0.6, 1e-4);
    EXPECT_NEAR(darker.alphaF(), 0.8, 1e-4);

    // A negative amount raises the value and lowers the saturation by the same 0.2: 0.1 becomes
    // 0.3 and 0.6 becomes 0.4.
    const QColor lighter = darkened(dim, -0.2);
    EXPECT_NEAR(lighter.valueF(), 0.3, 1e-4);
    EXPECT_NEAR(lighter.hsvSaturationF(), 0.4, 1e-4);
    EXPECT_NEAR(lighter.hsvHueF(), 0.5, 1e-3);
    EXPECT_NEAR(lighter.alphaF(), 0.8, 1e-4);

    // Grey has no hue, which Qt reports as -1; the three channels must still come out equal.
    const QColor grey = darkened(QColor(128, 128, 128), 0.25);
    EXPECT_EQ(grey.red(), grey.blue());
    EXPECT_LT(grey.red(), 128);
    EXPECT_FALSE(darkened(QColor(), 0.2).isValid());
}

TEST(ColorHelpers, RandomColorsKeepOutOfTheHueRangeAndAboveTheFloors)
{
    // The fixed seed repeats the same 2000 draws on each run, so a failure can be reproduced.
    QRandomGenerator random(42);
    for (int i = 0; i < 2000; ++i) {
        const QColor color = randomColor(HueRange{100, 200}, 0.4, 0.9, 0.6, random);
        const double degrees = color.hsvHueF() * 359.0;
        // The forbidden range is narrowed by half a degree at both ends, so that a hue rounded at
        // 100 or 200 doesn't fail.
        EXPECT_FALSE(degrees > 100.5 && degrees < 199.5) << degrees;
        // The floor for saturation is 0.4 × 0.9 = 0.36 and for the value 0.6 × 0.9 = 0.54, each
        // with 1e-3 left for rounding.
        EXPECT_GE(color.hsvSaturationF(), 0.4 * 0.9 - 1e-3);
        EXPECT_LE(color.hsvSaturationF(), 0.9 + 1e-3);
        EXPECT_GE(color.valueF(), 0.6 * 0.9 - 1e-3);
        EXPECT_EQ(color.alpha(), 255);
    }
}

TEST(ColorHelpers, ClampedToUnit)
{
    const std::pair<double, double> cases[] = {{-0.5, 0.0}, {0.0, 0.0}, {0.25, 0.25}, {1.0, 1.0}, {7.0, 1.0}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(clampedToUnit(in), out) << in;
}
