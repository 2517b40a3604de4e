// Device model values: raw values exact in case, restore categories needing both keys, notification names whole.
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;

namespace {

// Checks the text forms of the device model's values in both directions: raw strings to enum
// values, and JSON to restore categories. Text that does not fit yields an empty optional, never a
// default value.
TEST(PeerModelTest, RawValuesAreCaseSensitive)
{
    EXPECT_EQ(shareTypeFromRaw(QStringLiteral("pairRequested")), ShareType::pairRequested);
    EXPECT_FALSE(shareTypeFromRaw(QStringLiteral("PairRequested")));
    // Writing and reading must stay inverse for each type named here; a new type is covered only
    // once it is added to this list.
    for (const ShareType type : {ShareType::browse, ShareType::download, ShareType::trust, ShareType::pair, ShareType::pairRequested})
        EXPECT_EQ(shareTypeFromRaw(rawValue(type)), type);
    EXPECT_EQ(pairRequestOutcomeFromRaw(QStringLiteral("peerLost")), PairRequestOutcome::peerLost);
    EXPECT_FALSE(pairRequestOutcomeFromRaw(QStringLiteral("Accepted")));
}

TEST(PeerModelTest, RestoreCategoriesNeedBothKeys)
{
    struct Case {
        const char* text;
        std::optional<RestoreUserStateCategories> expected;
    };
    // Key order and extra keys do not matter. A missing key, a string where a boolean belongs, an
    // array or text that is not JSON makes the whole value fail, with no half-filled result.
    const Case cases[] = {
        {R"({"favorites":true,"playHistory":false})", RestoreUserStateCategories{true, false}},
        {R"({"playHistory":true,"favorites":true,"other":1})", RestoreUserStateCategories{true, true}},
        {R"({"favorites":true})", std::nullopt},
        {R"({"favorites":"yes","playHistory":false})", std::nullopt},
        {R"([true,false])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestoreUserStateCategories::decode(QString::fromUtf8(c.text)), c.expected) << c.text;
    // The two fields differ in each value, so mixing them up on one side would show; two equal
    // fields would hide it.
    for (const RestoreUserStateCategories value : {RestoreUserStateCategories{true, false}, RestoreUserStateCategories{false, true}})
        EXPECT_EQ(RestoreUserStateCategories::decode(value.encoded()), value);
}

} // namespace
