// Lyrics edits write only a change, pastes are text of at most 256 KB, and searches carry the tags encoded.
#include "Tolva/Player/Lyrics/LyricsRules.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Tolva;

// Checks the rules behind lyrics editing as plain functions, without a panel or a song. One
// compares the old text with the new and gives a value only when there is something to save, one
// sorts a paste into accepted or a named problem, and one builds the web search address.
TEST(LyricsRulesTest, AnEditWritesOnlyAChangedText)
{
    EXPECT_FALSE(LyricsRules::textToSave(QStringLiteral("[00:01.00]la"), QStringLiteral("[00:01.00]la")).has_value());
    EXPECT_EQ(LyricsRules::textToSave(QStringLiteral("la"), QStringLiteral("la la")), QStringLiteral("la la"));
    // Clearing the text is a change too: the result holds an empty string, unlike the missing
    // value above.
    EXPECT_EQ(LyricsRules::textToSave(QStringLiteral("la"), QString()), QString());
}

TEST(LyricsRulesTest, PastedTextMustBeTextOfAtMost256Kilobytes)
{
    using P = LyricsRules::PasteProblem;
    struct Case {
        QString text;
        P problem;
    };
    QString withNul = QStringLiteral("line");
    withNul.append(QChar(u'\0'));
    // The limit itself, 262,144 bytes, is still accepted; one more is not. The last case comes to
    // 270,000 bytes.
    for (const Case& c : {Case{QStringLiteral("words"), P::none}, Case{QStringLiteral("  \n"), P::empty}, Case{withNul, P::binary},
                          Case{QString(256 * 1024, QLatin1Char('a')), P::none}, Case{QString(256 * 1024 + 1, QLatin1Char('a')), P::tooLarge},
                          // Counted in UTF-8: 90,000 three-byte characters are more than 256 KB.
                          Case{QString(90000, QChar(0x266B)), P::tooLarge}})
        EXPECT_EQ(LyricsRules::checkPaste(c.text), c.problem) << c.text.size();
}

TEST(LyricsRulesTest, TheSearchAddressCarriesTagTextAsOneEncodedQuery)
{
    // Unencoded, the & would split the query and the # would start a fragment, cutting the title
    // short.
    const QUrl url = LyricsRules::searchUrl(QStringLiteral("Rock & Roll #2?x=1"), QStringLiteral("A/B"));
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(url.fragment().isEmpty());
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("A/B Rock & Roll #2?x=1 lyrics"));
}
