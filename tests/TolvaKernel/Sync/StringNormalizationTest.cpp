// Sync keys fold case, accents and spaces the same on every machine, whatever the user's language.
#include "TolvaKernel/Sync/StringNormalization.h"

#include "TolvaKernel/Text/UnicodeFolding.h"

#include <QLocale>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <clocale>

using Tolva::StringNormalization::normalize;

namespace {

TEST(StringNormalizationTest, FoldsCaseDiacriticsAndWhiteSpace)
{
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, QString()},
        {QString(), QString()},
        {QStringLiteral(" \t\n "), QString()},
        {QStringLiteral("  Café  Del\nMar\r\n"), QStringLiteral("cafe del mar")},
        {QStringLiteral("ÅNGSTRÖM\u00a0Ünïcödé"), QStringLiteral("angstrom unicode")},
        {QStringLiteral("Straße"), QStringLiteral("straße")},
        {QStringLiteral("日本語 の\u3000歌"), QStringLiteral("日本語 の 歌")},
        {QStringLiteral("already plain"), QStringLiteral("already plain")},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(normalize(input), expected);
    }
}

// Keys are compared across machines: the user's language must not change them (Turkish lowers "I" to a
// dotless "ı" where the language rules apply).
TEST(StringNormalizationTest, IgnoresTheUsersLocale)
{
    const QStringList inputs = {QStringLiteral("I\u0130 Istanbul"), QStringLiteral("ØŁß Ĳ"), QStringLiteral("ÉTÉ")};
    QStringList plain;
    for (const QString& input : inputs)
        plain.append(normalize(input));
    const QLocale previous;
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"tr_TR.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(name);
        std::setlocale(LC_ALL, name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0)));
        for (qsizetype index = 0; index < inputs.size(); ++index)
            EXPECT_EQ(normalize(inputs[index]), plain[index]);
    }
    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, previousC.c_str());
    EXPECT_EQ(plain[0].left(1), QStringLiteral("i"));
    EXPECT_EQ(plain[2], QStringLiteral("ete"));
}

// Latin texts take a quicker path than the rest; both must fold alike: each character below the
// combining marks alone, and mixed with others in texts of every length, white space included; and a
// text given as UTF-8 folds as the same text given as a QString.
TEST(StringNormalizationTest, LatinTextsFoldAsTheGeneralFoldingDoes)
{
    const auto general = [](const QString& text) { return Tolva::UnicodeFolding::searchable(text).simplified(); };
    for (char16_t unit = 0; unit < 0x300; ++unit) {
        const QString text = QStringLiteral("a") + QChar(unit) + QStringLiteral("Z");
        EXPECT_EQ(normalize(text), general(text)) << int(unit);
    }
    QRandomGenerator generator(11);
    const QString spaces = QStringLiteral(" \t\n\u00a0\u0085");
    for (int round = 0; round < 2'000; ++round) {
        QString text;
        const int length = generator.bounded(12);
        for (int index = 0; index < length; ++index) {
            text += generator.bounded(4) == 0 ? spaces[generator.bounded(spaces.size())]
                                              : QChar(static_cast<char16_t>(generator.bounded(0x300)));
        }
        EXPECT_EQ(normalize(text), general(text)) << text.toStdString();
        EXPECT_EQ(normalize(QByteArrayView(text.toUtf8())), general(text)) << text.toStdString();
    }
    // A hex escape runs on through every hex digit after it: a letter that follows one is split off.
    for (const char* utf8 : {"", "  Caf\xc3\xa9 \xc2\xa0" "del\tMar ", "\xc3", "\xc0\x80" "a", "a\xcb", "\xc3\xa9\xff",
                             "\xe2\x80\x83x\xcc\x81", "e\xcc\x81t\xc3\xa9", "\xef\xbb\xbf" "A", "\xe6\x97\xa5 \xe6\x9c\xac"}) {
        const QByteArrayView bytes(utf8);
        EXPECT_EQ(normalize(bytes), normalize(QString::fromUtf8(bytes))) << utf8;
    }
}

} // namespace

