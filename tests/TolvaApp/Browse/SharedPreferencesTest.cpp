// Shared preferences resolve their tree once on the GUI thread for a run of changes, and never after they go.
#include "BrowseTesting.h"

#include "Tolva/Common/SharedPreferences.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Tolva;

class SharedPreferencesTest : public BrowseTesting::BrowseFixture {};

TEST_F(SharedPreferencesTest, TheTreeIsBuiltOnceAndResolvedOnTheGuiThreadOnceForARunOfChanges)
{
    const VeskKitCore::Defaults::Key shown(QStringLiteral("shared preferences test switch"));
    int builds = 0;
    int resolutions = 0;
    SharedPreferences preferences;
    EXPECT_TRUE(preferences.all().empty());
    preferences.install(
        [&builds] {
            ++builds;
            auto group = std::make_shared<PreferenceNode>();
            group->kind = PreferenceNode::Kind::group;
            group->title = QStringLiteral("Section");
            return PreferenceTree{group};
        },
        [&resolutions, shown](const PreferenceTree& tree) {
            ++resolutions;
            // A conditional section: shown only while the switch is on; each resolution makes new nodes.
            PreferenceTree resolved;
            if (VeskKitCore::Defaults::boolFor(shown))
                for (const PreferenceNodePtr& node : tree)
                    resolved.push_back(std::make_shared<PreferenceNode>(*node));
            return resolved;
        });
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(resolutions, 1);
    EXPECT_TRUE(preferences.all().empty());

    // Three writes, one from another thread: the tree is resolved once, later, on the GUI thread.
    const PreferenceTree earlier = preferences.all();
    VeskKitCore::Defaults::setBool(true, shown);
    std::thread writer([] { VeskKitCore::Defaults::setInteger(3, VeskKitCore::Defaults::Key(QStringLiteral("shared preferences test other"))); });
    writer.join();
    VeskKitCore::Defaults::setBool(true, shown);
    EXPECT_EQ(resolutions, 1);
    finishWork();
    EXPECT_EQ(resolutions, 2);
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(preferences.all().size(), 1u);
    EXPECT_EQ(preferences.all().front()->title, QStringLiteral("Section"));
    EXPECT_TRUE(earlier.empty());

    // A change nothing depends on still gives new sections.
    const PreferenceNodePtr kept = preferences.all().front();
    VeskKitCore::Defaults::setInteger(4, VeskKitCore::Defaults::Key(QStringLiteral("shared preferences test other")));
    finishWork();
    EXPECT_EQ(resolutions, 3);
    ASSERT_EQ(preferences.all().size(), 1u);
    EXPECT_NE(preferences.all().front(), kept);
}

TEST_F(SharedPreferencesTest, AChangeAfterTheInstanceIsGoneDoesNothing)
{
    int resolutions = 0;
    {
        SharedPreferences preferences;
        preferences.install([] { return PreferenceTree{}; }, [&resolutions](const PreferenceTree&) {
            ++resolutions;
            return PreferenceTree{};
        });
        VeskKitCore::Defaults::setBool(true, VeskKitCore::Defaults::Key(QStringLiteral("shared preferences test gone")));
    }
    finishWork();
    VeskKitCore::Defaults::setBool(false, VeskKitCore::Defaults::Key(QStringLiteral("shared preferences test gone")));
    finishWork();
    EXPECT_EQ(resolutions, 1);
}

} // namespace
