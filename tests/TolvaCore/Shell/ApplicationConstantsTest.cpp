// Application constants: feature level from the version, build types read back exactly, settings lists fixed.
#include "TolvaCore/Shell/ApplicationConstants.h"

#include "Support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

using namespace Tolva::ApplicationConstants;

TEST(ApplicationConstantsTest, FeatureLevelFollowsTheShortVersion)
{
    // Versions compare piece by piece as numbers, not as decimals: "6.10" gives 3 because minor 10
    // is past the step at 3, while "6.2" gives 2. Major 7 gives 4 and rises to 5 at "7.1". Empty
    // pieces are passed over, so "7..1" and ".7.1" both count as 7.1. A major number too large to
    // parse falls to level 2, not to the top one.
    const struct {
        const char* version;
        int level;
    } cases[] = {
        {"", 2},     {"0.0", 2},   {"6.2", 2},    {"6.3", 3},      {"6.10", 3},  {"7", 4},
        {"7.0", 4},  {"7.1", 5},   {"7..1", 5},   {".7.1", 5},     {"8", 5},     {"12.0", 5},
        {"7.1beta", 5}, {"beta", 2}, {"x.9", 2},  {"6.3.9", 3},    {"99999999999999999999.1", 2},
        {"\u0667.1", 2}, // a non-ASCII digit is a number character that does not parse
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(majorVersionOf(QString::fromUtf8(testCase.version)), testCase.level) << testCase.version;
}

TEST(ApplicationConstantsTest, BuildTypesRoundTripExactly)
{
    for (BuildType type : {BuildType::debug, BuildType::alpha, BuildType::production})
        EXPECT_EQ(buildTypeFromRaw(rawValue(type)), type);
    // Raw values match by exact case, and a null string names no build type.
    EXPECT_FALSE(buildTypeFromRaw(QStringLiteral("Production")));
    EXPECT_FALSE(buildTypeFromRaw(QString()));
}

TEST(ApplicationConstantsTest, MirroredSettingsAreTheFixedOrderedList)
{
    const auto& keys = syncedDefaultsKeys();
    // An assertion rather than an expectation, because front, back and index 22 below need a list
    // that is long enough.
    ASSERT_EQ(keys.size(), 41u);
    EXPECT_EQ(keys.front().rawValue, QStringLiteral("Tint color"));
    EXPECT_EQ(keys[22].rawValue, QStringLiteral("coverFlowAlwaysShowLabel"));
    EXPECT_EQ(keys.back().rawValue, QStringLiteral("visualizerEnabled"));
}

TEST(ApplicationConstantsTest, HelloIconFallsBackToTheFirstOption)
{
    // Stays alive for the whole test, since the first expectation relies on no icon being stored
    // yet.
    TestSupport::TemporaryHome home;
    const VeskKitCore::Defaults::Key key(QStringLiteral("helloIconSymbol"));
    EXPECT_EQ(currentHelloIcon().symbol, QStringLiteral("hand.wave.fill"));
    VeskKitCore::Defaults::setString(QStringLiteral("moon.fill"), key);
    EXPECT_EQ(currentHelloIcon().name, QStringLiteral("Moon"));
    // Differs from the stored option "moon.fill" only in case, which is enough to count as unknown
    // and bring back the first option.
    VeskKitCore::Defaults::setString(QStringLiteral("Moon.fill"), key);
    EXPECT_EQ(currentHelloIcon().symbol, QStringLiteral("hand.wave.fill"));
}

} // namespace
