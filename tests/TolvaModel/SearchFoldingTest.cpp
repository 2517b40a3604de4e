// Search folding ignores case and accents, and plain ASCII folds exactly as the full road would.
#include "TolvaModel/Library/SearchFolding.h"

#include <gtest/gtest.h>

using Tolva::foldedForSearch;

TEST(SearchFoldingTest, IgnoresCaseAndDiacritics)
{
    struct Case {
        const char* a;
        const char* b;
    };
    const Case alike[] = {
        {"café", "CAFE"},
        {"Ångström", "angstrom"},
        {"Cafe\u0301", "café"}, // decomposed and composed input
        {"BJÖRK", "björk"},
    };
    for (const Case& c : alike)
        EXPECT_EQ(foldedForSearch(QString::fromUtf8(c.a)), foldedForSearch(QString::fromUtf8(c.b))) << c.a;
    EXPECT_EQ(foldedForSearch(QStringLiteral("Café Noir")), QStringLiteral("cafe noir"));
    EXPECT_NE(foldedForSearch(QStringLiteral("cafe")), foldedForSearch(QStringLiteral("cake")));
}

TEST(SearchFoldingTest, LeavesLettersWithoutMarksAlone)
{
    const QString hangul = QString::fromUtf8("한국어");
    EXPECT_EQ(foldedForSearch(hangul), hangul);
    EXPECT_EQ(foldedForSearch(QString()), QString());
    EXPECT_EQ(foldedForSearch(QStringLiteral("123 !?")), QStringLiteral("123 !?"));
}

TEST(SearchFoldingTest, PlainAsciiFoldsAsTheFullRoadFoldsIt)
{
    QString ascii;
    for (char16_t c = 0; c < 0x80; ++c)
        ascii.append(QChar(c));
    // Case folding is the whole of it for ASCII: no mark to drop, nothing to recompose.
    EXPECT_EQ(foldedForSearch(ascii), ascii.toCaseFolded());
    // One letter beyond ASCII takes the full road for the whole text.
    EXPECT_EQ(foldedForSearch(QStringLiteral("ABC\u00c9")), QStringLiteral("abce"));
}
