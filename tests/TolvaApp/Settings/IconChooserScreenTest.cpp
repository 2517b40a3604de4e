// The app icon chooser: its 32 icons, which one is ringed, and when a choice takes.
#include "Tolva/Settings/IconChooserScreen.h"

#include "Support/TemporaryHome.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace IconChooserTesting {

using namespace Tolva;

TEST(AppIconsTest, ThirtyTwoIconsFourStylesPerColourAndEachDrawn)
{
    const QStringList& names = AppIcons::names();
    ASSERT_EQ(names.size(), 32);
    EXPECT_EQ(names.front(), "AppIcon-Wavy-Purple");
    EXPECT_EQ(names[1], "AppIcon-Smooth-Purple");
    EXPECT_EQ(names[4], "AppIcon-Wavy-Strawberry");
    // index = 4 × colour + style: Blue is the sixth colour, Dark the fourth style.
    EXPECT_EQ(names[4 * 5 + 3], "AppIcon-Dark-Blue");
    EXPECT_EQ(names.back(), "AppIcon-Dark-Snow");
    EXPECT_FALSE(AppIcons::render(names.back(), 64).isNull());
    EXPECT_TRUE(AppIcons::render(QStringLiteral("AppIcon-Wavy-Teal"), 64).isNull());
    EXPECT_EQ(IconChooserScreen::itemSide(400, IconChooserScreen::sideInset(true)), 90);
    EXPECT_EQ(IconChooserScreen::itemSide(400, IconChooserScreen::sideInset(false)), 95);
}

class IconChooserScreenTest : public ::testing::Test {
protected:
    std::unique_ptr<IconChooserScreen> make() { return std::make_unique<IconChooserScreen>(platform()); }
    // A platform whose icon is `current` and that takes a change while `takes`.
    AppIcons::Platform platform()
    {
        return {[this] { return current; }, [this](const std::optional<QString>& name) {
                    asked.push_back(name);
                    if (takes)
                        current = name;
                    return takes;
                }};
    }

    std::optional<QString> current;
    bool takes = true;
    std::vector<std::optional<QString>> asked;
};

TEST_F(IconChooserScreenTest, TheIconInUseIsSelectedAndAnUnknownOneSelectsTheFirst)
{
    const std::vector<std::pair<std::optional<QString>, int>> cases{
        {std::nullopt, 0}, {QStringLiteral("AppIcon-White-Green"), 18}, {QStringLiteral("AppIcon-Gone"), 0}};
    for (const auto& [name, index] : cases) {
        current = name;
        EXPECT_EQ(IconChooserScreen(platform()).selectedIndex(), index);
    }
}

TEST_F(IconChooserScreenTest, AChoiceShowsOnlyOnceThePlatformTookIt)
{
    current = QStringLiteral("AppIcon-Smooth-Purple");
    const auto made = make();
    IconChooserScreen& screen = *made;
    screen.resize(400, 700);
    screen.show();
    // Choosing the icon in use asks nothing.
    screen.choose(1);
    EXPECT_TRUE(asked.empty());
    // A refused change leaves the ring where it was.
    takes = false;
    screen.choose(7);
    EXPECT_EQ(screen.selectedIndex(), 1);
    EXPECT_EQ(current, QStringLiteral("AppIcon-Smooth-Purple"));
    // The first icon is the primary one: no alternate name.
    takes = true;
    screen.grid()->setCurrentIndex(screen.grid()->model()->index(0, 0));
    QTest::keyClick(screen.grid(), Qt::Key_Return);
    EXPECT_EQ(screen.selectedIndex(), 0);
    EXPECT_EQ(current, std::nullopt);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back(), std::nullopt);
}

TEST(AppIconsProgramTest, TheChoiceIsKeptAndTheFirstIconClearsIt)
{
    TestSupport::TemporaryHome home;
    const AppIcons::Platform platform = AppIcons::program();
    EXPECT_EQ(platform.current(), std::nullopt);
    EXPECT_TRUE(platform.set(QStringLiteral("AppIcon-Dark-Snow")));
    EXPECT_EQ(platform.current(), QStringLiteral("AppIcon-Dark-Snow"));
    EXPECT_FALSE(platform.set(QStringLiteral("AppIcon-Dark-Teal")));
    EXPECT_EQ(platform.current(), QStringLiteral("AppIcon-Dark-Snow"));
    EXPECT_TRUE(platform.set(std::nullopt));
    EXPECT_EQ(platform.current(), std::nullopt);
}

} // namespace IconChooserTesting
