// The index letters follow each language's own alphabet, with one catch-all section last for everything else.
#include "CollationTestSupport.h"

#include <QStringList>

using namespace Tolva;
using namespace CollationTesting;

namespace {

// Checks how a collation divides texts into lettered sections and orders them for a language. The
// collations are built from explicit locales, so the machine's own setting does not matter, except
// in the test that sets a LanguageScope and reads IndexedCollation::current(). The last test holds
// SectionLookup to the answers of IndexedCollation::sectionFor over a large set of texts and
// locales.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale swedish(QLocale::Swedish, QLocale::Sweden);

// The section is an index into sectionTitles(). Turning it into its title keeps the expectations
// independent of how many letters a language has.
QString sectionTitleOf(const IndexedCollation& collation, const QString& text)
{
    return collation.sectionTitles()[collation.sectionFor(text)];
}

TEST(IndexedCollationTest, TheLettersComeInOrderWithOneCatchAllSectionLast)
{
    const IndexedCollation collation(english);
    const QStringList& titles = collation.sectionTitles();
    // This has to stop the test on failure, since first() and last() below need a list that is not
    // empty.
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
    // In English an accented letter goes under its base letter, so "Émile" is under E and "Örebro"
    // under O. Digits, punctuation, other scripts and the empty text share the last section.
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
    // The same word goes under O in English; here Ö is a letter of its own.
    EXPECT_EQ(sectionTitleOf(collation, QStringLiteral("Örebro")), QStringLiteral("Ö"));
    EXPECT_EQ(collation.sectionTitles().last(), QStringLiteral("#"));
}

TEST(IndexedCollationTest, TheOrderIsTheLanguagesAndKeepsEqualTextsInTheirOrder)
{
    const IndexedCollation collation(english);
    const std::vector<QString> texts = {"Ezra", "same", "Émile", "1999", "Emily", "same", "zebra"};
    const std::vector<std::size_t> order = collation.collationOrder(texts);
    // The result lists positions in texts, not ranks: 1999 (3), Émile (2), Emily (4), Ezra (0),
    // same (1), same (5), zebra (6). The accent does not push Émile behind Emily, and the two
    // equal texts keep 1 before 5.
    EXPECT_EQ(order, (std::vector<std::size_t>{3, 2, 4, 0, 1, 5, 6}));
}

TEST(IndexedCollationTest, TheCurrentCollationFollowsTheLocale)
{
    {
        LanguageScope scope(swedish);
        EXPECT_EQ(IndexedCollation::current()->localeName(), QStringLiteral("sv_SE"));
        EXPECT_TRUE(IndexedCollation::current()->sectionTitles().contains(QStringLiteral("Ö")));
    }
    // The Swedish scope ended with its block, so the two scopes do not overlap.
    LanguageScope scope(english);
    EXPECT_EQ(IndexedCollation::current()->localeName(), QStringLiteral("en_US"));
    EXPECT_EQ(IndexedCollation::current(), IndexedCollation::current());
}

// Texts that test the lookup by leading character: contractions of several languages (Czech "ch",
// Danish "aa", Hungarian "dzs", Spanish "ll"), combining marks, ignorable and control characters,
// digits, punctuation, leading blanks, articles, other scripts and an empty title.
const char* const leadingTexts[] = {
    "",          " ",         "  Alpha",   "\tTab",      "The Band",  "the",       "Ch",        "chata",
    "cizí",      "Cz",        "H",         "aa",         "Aarhus",    "ab",        "a\u030Angstrom",
    "\u00E5ngstrom", "dzsungel", "dz",     "d",          "llama",     "lobo",      "ñandú",     "n\u0303",
    "\u0301acute", "\u200Dzwj", "\u0001x", "\u00ADsoft", "1999",      "9",         "!Hey",      "'Tis",
    "(Intro)",   "…",         "Émile",     "E\u0301mile", "Örebro",   "Ølstykke",  "Ærø",       "ß",
    "Дельфин",   "ёлка",      "Ω",         "坂本龍一",    "あいう",     "アイウ",     "ｱｲｳ",       "한국",
    "\u1100\u1161", "ไทย",    "เพลง",      "\uFFFF",     "\uFFFE",    "\U0001F3B5 note", "\xF0\x9D\x90\x80",
    "zz",        "Z",         "Þorn",      "ÿ",          "ĳssel",     "Ŋ",         "ǅ",
};

TEST(IndexedCollationTest, TheLookupByLeadingCharacterGivesEveryTextTheSectionOfItsOwnLookup)
{
    const QLocale locales[] = {english, swedish, QLocale(QLocale::Czech), QLocale(QLocale::Danish),
                               QLocale(QLocale::Hungarian), QLocale(QLocale::Spanish), QLocale(QLocale::German),
                               QLocale(QLocale::Russian), QLocale(QLocale::Japanese), QLocale(QLocale::Chinese),
                               QLocale(QLocale::Korean), QLocale(QLocale::Thai), QLocale(QLocale::Welsh),
                               QLocale(QLocale::C)};
    // Every leading character below, with continuations that could change a section were the
    // leading character not alone in deciding it.
    std::vector<QString> texts;
    // Characters beyond U+FFFF come in only through this list, because the ranges below build
    // their texts from one UTF-16 unit at a time.
    for (const char* text : leadingTexts)
        texts.push_back(QString::fromUtf8(text));
    const char16_t ranges[][2] = {{0x0000, 0x024F}, {0x0300, 0x0345}, {0x0370, 0x03FF}, {0x0400, 0x045F},
                                  {0x0E00, 0x0E5B}, {0x1100, 0x1112}, {0x200B, 0x2010}, {0x3041, 0x30FF},
                                  {0x4E00, 0x4E40}, {0xAC00, 0xAC20}, {0xFF61, 0xFF9F}, {0xFFF0, 0xFFFF}};
    // These complete contractions and accents begun by the leading character: "c" with "h" gives
    // Czech "ch", "d" with "zs" gives Hungarian "dzs", and "o" with U+0308 gives a decomposed "ö".
    // The empty one tests the character alone.
    const QString continuations[] = {"", "h", "H", "a", "z", "s", "j", "zs", "\u0308", "\u030A", "\u0E01", " ", "\uFFFF"};
    // The counter is wider than 16 bits because the last range ends at 0xFFFF, where a char16_t
    // would wrap to 0 and the loop would not end. The ranges cover 1,387 units, which with 13
    // continuations make 18,031 texts.
    for (const auto& [first, last] : ranges)
        for (char32_t unit = first; unit <= last; ++unit)
            for (const QString& continuation : continuations)
                texts.push_back(QChar(static_cast<char16_t>(unit)) + continuation);
    for (const QLocale& locale : locales) {
        const IndexedCollation collation(locale);
        // One lookup serves all the texts of a locale, so an answer that depended on the texts
        // asked before it would show up as a mismatch.
        SectionLookup lookup(collation);
        for (const QString& text : texts)
            ASSERT_EQ(lookup.sectionFor(text), collation.sectionFor(text))
                << locale.name().toStdString() << " " << text.toStdString() << " U+" << std::hex
                << (text.isEmpty() ? 0 : text.at(0).unicode());
    }
}

} // namespace
