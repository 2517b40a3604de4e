#include "TolvaKernel/Sync/StringNormalization.h"

#include <QLocale>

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

} // namespace

