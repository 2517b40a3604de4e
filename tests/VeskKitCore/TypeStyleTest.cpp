// Type styles scale and round their sizes, fall back to the system font, and keep digits monospaced.
#include "VeskKitCore/Graphics/TypeStyle.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

using namespace VeskKitCore;

// Checks the numbers and fonts a TypeStyle yields: a size is scaled and rounded unless fixed, and
// the result feeds the QFont that font() and attributedString() hand out. The cases compare whole
// results, so a change to the scaling shows up here as different pixel sizes.
TEST(TypeStyle, SizesThatAreNotFixedAreScaledAndRounded)
{
    struct Case {
        double normal;
        bool fixed;
        double expected;
    };
    // The same 17 gives 15 when scaled and 17 when fixed; 12.5 shows that a fixed size is not
    // rounded either.
    const Case cases[] = {{17, false, 15}, {13, false, 11}, {15, false, 13}, {11, false, 10}, {17, true, 17}, {12.5, true, 12.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normal);
        TypeStyle style;
        style.normalSize = c.normal;
        style.isFixedSize = c.fixed;
        EXPECT_EQ(style.pointSize(), c.expected);
        // QFont holds its pixel size as an integer, so the 12.5 case is compared only through
        // pointSize().
        if (c.expected == std::round(c.expected)) {
            EXPECT_EQ(style.font().pixelSize(), int(c.expected));
        }
    }
    EXPECT_EQ(scaledFontSize(17), 15);
    EXPECT_EQ(scaledTextSize(19), 17);
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, not -2.
    EXPECT_EQ(roundedMetric(2.5), 3);
    EXPECT_EQ(roundedMetric(-2.5), -3);
}

TEST(TypeStyle, FontIsTheNamedFamilyWhenInstalledElseTheSystemFontOfTheWeight)
{
    // The family must not exist on the machine, or the fallback would not be reached.
    TypeStyle missing{QStringLiteral("No Such Font Family 123"), 17, false, QFont::DemiBold, std::nullopt, std::nullopt};
    const QFont fallback = missing.font();
    EXPECT_EQ(fallback.family(), QFont().family());
    EXPECT_EQ(fallback.weight(), QFont::DemiBold);
    EXPECT_EQ(fallback.pixelSize(), 15);

    const QStringList families = QFontDatabase::families();
    // The fallback checks above have already run by now; only the named-family part needs an
    // installed font.
    if (families.isEmpty())
        GTEST_SKIP() << "no fonts installed";
    TypeStyle named = missing;
    named.fontName = families.first();
    EXPECT_EQ(named.font().family(), families.first());
    EXPECT_EQ(named.font().pixelSize(), 15);

    // Changing the weight drops the family name but keeps the unscaled 17, so the size is not
    // scaled a second time.
    const TypeStyle system = named.withWeight(QFont::Bold);
    EXPECT_FALSE(system.fontName.has_value());
    EXPECT_EQ(system.weight, QFont::Bold);
    EXPECT_EQ(system.normalSize, 17);
}

TEST(TypeStyle, AttributedStringTransformsKernsAndColours)
{
    TypeStyle style;
    style.textTransform = TypeStyle::TextTransform::uppercase;
    const StyledText title = style.attributedString(QStringLiteral("now playing"));
    EXPECT_EQ(title.text, "NOW PLAYING");
    EXPECT_EQ(title.kerning, 0.0);
    EXPECT_FALSE(title.color.has_value());
    EXPECT_EQ(title.font, style.font());

    style.textTransform = TypeStyle::TextTransform::lowercase;
    style.letterSpacing = 1.5;
    // A combining accent and an emoji with a skin tone take several UTF-16 units per visible
    // character, and the transform must keep them intact.
    const QString accented = QStringLiteral("É\u0301 👍🏽");
    const StyledText coloured = style.attributedString(accented, QColor(Qt::red));
    EXPECT_EQ(coloured.text, accented.toLower());
    EXPECT_EQ(coloured.color, QColor(Qt::red));
    EXPECT_EQ(coloured.kernedFont().letterSpacing(), 1.5);
    EXPECT_EQ(coloured.kernedFont().letterSpacingType(), QFont::AbsoluteSpacing);
}

TEST(TypeStyle, MonospacedDigitFontHasTheSizeAndWeight)
{
    const QFont font = monospacedDigitFont(14, QFont::Medium);
    EXPECT_EQ(font.pixelSize(), 14);
    EXPECT_EQ(font.weight(), QFont::Medium);
}
