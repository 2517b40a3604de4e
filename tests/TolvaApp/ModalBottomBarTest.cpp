// A modal's bottom bar: one half-width button per action that runs its closure, replaced whole when asked.
#include "Tolva/Common/ModalBottomBar.h"

#include "TolvaUI/Controls/HighlightEffectButton.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Tolva::HighlightEffectButton;
using Tolva::TolvaModalBottomBarAction;
using Tolva::TolvaModalBottomBarView;

// Checks a modal's bottom bar through its real buttons: how many there are, their size and look,
// and which closure a click runs. One test repeats this for zero, one and two titles; another
// replaces the actions, resizes the bar and finally empties it. Qt lays widgets out through posted
// events, so events are processed before any size is read.
struct BarCase {
    const char* name;
    QStringList titles;
};

// GoogleTest finds this by argument lookup and prints the case's name in its output instead of the
// raw bytes of the struct.
void PrintTo(const BarCase& c, std::ostream* os)
{
    *os << c.name;
}


class ModalBottomBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(ModalBottomBarTest, EachActionIsOneHalfWidthButtonThatRunsItsClosure)
{
    TolvaModalBottomBarView bar;
    bar.resize(400, 60);
    bar.show();
    QStringList ran;
    std::vector<TolvaModalBottomBarAction> actions;
    // Each closure keeps its own copy of the title, so ran records which button was clicked and in
    // what order.
    for (const QString& title : GetParam().titles)
        actions.push_back({title, [&ran, title] { ran << title; }});
    bar.setActions(actions);
    QApplication::processEvents();

    const QList<HighlightEffectButton*> buttons = bar.buttons();
    // Stops the test before the loop indexes both lists. For the empty case the loop does not run
    // and ran stays empty.
    ASSERT_EQ(buttons.size(), GetParam().titles.size());
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), GetParam().titles[i]);
        EXPECT_EQ(buttons[i]->height(), 40);
        EXPECT_EQ(buttons[i]->width(), bar.view()->width() / 2 - 10);
        EXPECT_DOUBLE_EQ(buttons[i]->cornerRadius(), 16.0);
        EXPECT_EQ(buttons[i]->titleColor(), QColor(Qt::white));
        QTest::mouseClick(buttons[i], Qt::LeftButton);
    }
    EXPECT_EQ(ran, GetParam().titles);
    // Two buttons stand side by side.
    if (buttons.size() == 2) {
        EXPECT_LT(buttons[0]->geometry().right(), buttons[1]->geometry().left());
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, ModalBottomBarTest,
                         ::testing::Values(BarCase{"none", {}}, BarCase{"done", {"Done"}},
                                           BarCase{"two", {"Cancel", "Done"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModalBottomBarReplaceTest, ReplacingTheActionsLeavesOnlyTheNewButtonsAndFollowsTheWidth)
{
    TolvaModalBottomBarView bar;
    bar.resize(300, 60);
    bar.show();
    int first = 0;
    int second = 0;
    bar.setActions({{QStringLiteral("Old"), [&] { ++first; }}});
    bar.setActions({{QStringLiteral("New"), [&] { ++second; }}});
    QApplication::processEvents();
    ASSERT_EQ(bar.buttons().size(), 1);
    EXPECT_EQ(bar.buttons().front()->text(), QStringLiteral("New"));
    QTest::mouseClick(bar.buttons().front(), Qt::LeftButton);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    bar.resize(500, 60);
    QApplication::processEvents();
    // Half the width less 10: 500 / 2 - 10 = 240, where the earlier width of 300 gave 140.
    EXPECT_EQ(bar.buttons().front()->width(), 240);

    bar.setActions({});
    EXPECT_TRUE(bar.buttons().isEmpty());
    // The layout must be empty too, so that no item of the old buttons still takes up room.
    EXPECT_EQ(bar.stackView()->count(), 0);
}

} // namespace
