#include "CollationTestSupport.h"

#include <QStringList>

using namespace Tolva;
using namespace CollationTesting;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale swedish(QLocale::Swedish, QLocale::Sweden);

QString sectionTitleOf(const IndexedCollation& collation, const QString& text)
{
    return collation.sectionTitles()[collation.sectionFor(text)];
}

TEST(IndexedCollationTest, TheLettersComeInOrderWithOneCatchAllSectionLast)
{
    const IndexedCollation collation(english);
    const QStringList& titles = collation.sectionTitles();
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(collation.sectionCount(), titles.size());
    EXPECT_EQ(titles.first(), QStringLiteral("A"));
    EXPECT_EQ(titles.last(), QStringLiteral("#"));
    EXPECT_EQ(titles.count(QStringLiteral("#")), 1);
    EXPECT_LT(titles.indexOf(QStringLiteral("M")), titles.indexOf(QStringLiteral("N")));
}

TEST(IndexedCollationTest, TextsGoUnderTheirInitialAndTheRestUnderTheLastTitle)
{
    const IndexedCollation collation(english);
    const std::pair<const char*, const char*> cases[] = {
        {"apple", "A"}, {"Apple", "A"}, {"Émile", "E"}, {"zebra", "Z"}, {"Örebro", "O"},
        {"1999", "#"},  {"!Hey", "#"},  {"Дельфин", "#"}, {"坂本龍一", "#"}, {"", "#"},
    };
    for (const auto& [text, title] : cases)
        EXPECT_EQ(sectionTitleOf(collation, QString::fromUtf8(text)), QString::fromUtf8(title)) << text;
}

TEST(IndexedCollationTest, EachLanguageHasItsOwnLetters)
{
    const IndexedCollation collation(swedish);
    EXPECT_TRUE(collation.sectionTitles().contains(QStringLiteral("Å")));
    EXPECT_FALSE(IndexedCollation(english).sectionTitles().contains(QStringLiteral("Å")));
    EXPECT_EQ(sectionTitleOf(collation, QStringLiteral("Örebro")), QStringLiteral("Ö"));
    EXPECT_EQ(collation.sectionTitles().last(), QStringLiteral("#"));
}

TEST(IndexedCollationTest, TheOrderIsTheLanguagesAndKeepsEqualTextsInTheirOrder)
{
    const IndexedCollation collation(english);
    const std::vector<QString> texts = {"Ezra", "same", "Émile", "1999", "Emily", "same", "zebra"};
    const std::vector<std::size_t> order = collation.collationOrder(texts);
    EXPECT_EQ(order, (std::vector<std::size_t>{3, 2, 4, 0, 1, 5, 6}));
}

TEST(IndexedCollationTest, TheCurrentCollationFollowsTheLocale)
{
    {
        LanguageScope scope(swedish);
        EXPECT_EQ(IndexedCollation::current()->localeName(), QStringLiteral("sv_SE"));
        EXPECT_TRUE(IndexedCollation::current()->sectionTitles().contains(QStringLiteral("Ö")));
    }
    LanguageScope scope(english);
    EXPECT_EQ(IndexedCollation::current()->localeName(), QStringLiteral("en_US"));
    EXPECT_EQ(IndexedCollation::current(), IndexedCollation::current());
}

} // namespace
