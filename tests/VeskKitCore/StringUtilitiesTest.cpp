// Blank and digits-only checks count only plain spaces and ASCII digits.
#include "VeskKitCore/Text/StringUtilities.h"

#include <gtest/gtest.h>

using namespace VeskKitCore;

TEST(StringUtilities, BlankAndDigitsOnlyCountOnlyPlainSpacesAndAsciiDigits)
{
    const struct {
        QString text;
        bool blank;
        bool digits;
    } cases[] = {
        {QString(), true, false},
        {QStringLiteral("   "), true, false},
        {QStringLiteral("\t"), false, false},
        {QStringLiteral(" \n "), false, false},
        {QStringLiteral("\u00a0"), false, false},  // no-break space is content
        {QStringLiteral(" \u0301"), false, false}, // a space carrying an accent is not a plain space
        {QStringLiteral("007"), false, true},
        {QStringLiteral("7a"), false, false},
        {QStringLiteral(" 7"), false, false},
        {QStringLiteral("\uff17"), false, false}, // full-width seven
        {QStringLiteral("\u0667"), false, false}, // Arabic-Indic seven
        {QStringLiteral("1\u0301"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBlank(c.text), c.blank) << c.text.toStdString();
        EXPECT_EQ(isNotBlank(c.text), !c.blank) << c.text.toStdString();
        EXPECT_EQ(isDigitsOnly(c.text), c.digits) << c.text.toStdString();
    }
    EXPECT_FALSE(isNotBlank(std::nullopt));
    EXPECT_TRUE(isDecimalDigit(QLatin1Char('0')) && isDecimalDigit(QLatin1Char('9')));
    EXPECT_FALSE(isDecimalDigit(QLatin1Char('/')) || isDecimalDigit(QLatin1Char(':')));
}
