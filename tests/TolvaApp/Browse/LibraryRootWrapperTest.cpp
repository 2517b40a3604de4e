// A list's scrolling collapses its large title and floats its buttons.
#include "Tolva/Browse/LargeTitleCollapse.h"
#include "Tolva/Browse/Lists/LibraryRootWrapper.h"

#include "VeskKit/Views/BarGlassEffectView.h"

#include <QCoreApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Checks that a list's scroll offset drives the title above it and the buttons beside it. The
// first test feeds offsets straight into the collapse arithmetic; the second moves a real scroll
// bar and reads the title area and buttons capsule after each move, in both directions.
TEST(LargeTitleCollapseTest, TheTitleShrinksOverTenPointsAndItsAreaOverEleven)
{
    struct Case {
        double scrolled;
        double height;
        double scale;
        double translation;
        bool minimized;
    };
    // Height is 55 minus the offset but not below 44, so pulling down by 10 gives 65. Scale and
    // translation stop at 10 points and ignore negative offsets: at 5 the scale is 1 - 5 × 0.033 =
    // 0.835 and the translation 5 × 0.6 = 3.
    const Case cases[] = {
        {0, 55, 1.0, 0, false},   {5, 50, 0.835, 3, false}, {10, 45, 0.67, 6, true},
        {20, 44, 0.67, 6, true},  {400, 44, 0.67, 6, true}, {-10, 65, 1.0, 0, false},
        {9.5, 45.5, 0.6865, 5.7, false}, {9.8, 45.2, 0.6766, 5.88, true}, // within a hundredth of the smallest counts as smallest
    };
    for (const Case& c : cases) {
        const LargeTitleCollapse collapse = LargeTitleCollapse::at(c.scrolled);
        EXPECT_DOUBLE_EQ(collapse.height, c.height) << c.scrolled;
        EXPECT_NEAR(collapse.scale, c.scale, 1e-9) << c.scrolled;
        EXPECT_NEAR(collapse.translation, c.translation, 1e-9) << c.scrolled;
        EXPECT_EQ(collapse.isMinimized, c.minimized) << c.scrolled;
    }
}

TEST(LibraryRootWrapperTest, TheListsScrollingCollapsesTheTitleAndFloatsTheButtons)
{
    auto* list = new QListView;
    QStringListModel model;
    QStringList rows;
    for (int i = 0; i < 300; ++i)
        rows << QString::number(i);
    model.setStringList(rows);
    list->setModel(&model);
    // Per pixel, the bar's value is a distance; per item it would count rows, and 300 rows could
    // not give the maximum of 300 awaited below.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto* button = new QToolButton;
    LibraryRootWrapper wrapper(list, QStringLiteral("Albums"), {button});
    wrapper.resize(390, 600);
    wrapper.show();
    // The list lays its rows out on its own timer.
    for (int turn = 0; turn < 100 && list->verticalScrollBar()->maximum() < 300; ++turn)
        QCoreApplication::processEvents();
    ASSERT_GE(list->verticalScrollBar()->maximum(), 300);
    ASSERT_NE(wrapper.buttonsCapsule(), nullptr);
    EXPECT_EQ(wrapper.titleArea()->height(), 55);
    EXPECT_FALSE(wrapper.buttonsCapsule()->isFloating());
    EXPECT_TRUE(wrapper.buttonsCapsule()->isAncestorOf(button));

    // The bar signals its new value synchronously, so the checks need no event loop turn.
    list->verticalScrollBar()->setValue(5);
    EXPECT_EQ(wrapper.titleArea()->height(), 50);
    EXPECT_FALSE(wrapper.collapse().isMinimized);
    EXPECT_TRUE(wrapper.buttonsCapsule()->isFloating());
    list->verticalScrollBar()->setValue(200);
    EXPECT_EQ(wrapper.titleArea()->height(), 44);
    EXPECT_TRUE(wrapper.collapse().isMinimized);
    list->verticalScrollBar()->setValue(0);
    EXPECT_EQ(wrapper.titleArea()->height(), 55);
    EXPECT_FALSE(wrapper.buttonsCapsule()->isFloating());

    // Without buttons there is no capsule.
    LibraryRootWrapper plain(new QListView, QStringLiteral("Songs"));
    EXPECT_EQ(plain.buttonsCapsule(), nullptr);
}

} // namespace
