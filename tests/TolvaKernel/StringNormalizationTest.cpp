/*
 * Checks the text normalizer against a table of inputs and expected outputs. Absent, empty and
 * blank text all come out as an empty string, and in other text runs of white space, the no-break
 * and ideographic spaces included, shrink to one plain space.
 */
#include "TolvaKernel/Sync/StringNormalization.h"

#include <gtest/gtest.h>

using Tolva::StringNormalization::normalize;

namespace {

TEST(StringNormalizationTest, FoldsCaseDiacriticsAndWhiteSpace)
{
    // ß is expected to stay, since it is a letter of its own and not an s with an accent.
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

} // namespace
