// Pinned views follow their parent's edges with insets or padding, and the pin ends with the parent.
#include "VeskKitCoreUI/ViewPinning.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace VeskKitCore;

// A table of pure geometry cases comes first, then real widgets show that a pin applies the same
// rules on creation, on a parent's resize and on a change of insets. Along each axis, two pinned
// edges stretch the view, one pinned edge gives it its preferred size, and none leaves its current
// place and size. A view has one pin at a time, and reparenting the view ends it.
TEST(ViewPinning, PinnedGeometryPlacesEachAxis)
{
    const QRect container(0, 0, 200, 100);
    const QRect current(7, 9, 30, 20);
    const QSize preferred(40, 10);
    struct Case {
        Edges pinned;
        EdgeInsets insets;
        Qt::LayoutDirection direction;
        QRect expected;
    };
    // Insets run top, leading, bottom, trailing. Pinned on leading and top with insets 1 and 2,
    // the view starts at x 2; right to left, leading is the right edge, so x is 200 - 2 - 40 =
    // 158. Pinned on trailing alone, x is 200 - 3 - 40 = 157, while y 9 and height 20 stay as they
    // were.
    const Case cases[] = {
        {allEdges, {5, 10, 5, 10}, Qt::LeftToRight, {10, 5, 180, 90}},
        {allEdges, {-5, 0, 0, 0}, Qt::LeftToRight, {0, -5, 200, 105}},
        {allEdges & ~Edges(Edge::top), {}, Qt::LeftToRight, {0, 90, 200, 10}},
        {Edge::leading | Edge::top, {1, 2, 0, 0}, Qt::LeftToRight, {2, 1, 40, 10}},
        {Edge::leading | Edge::top, {1, 2, 0, 0}, Qt::RightToLeft, {158, 1, 40, 10}},
        {Edge::trailing, {0, 0, 0, 3}, Qt::LeftToRight, {157, 9, 40, 20}},
        {Edges(), {}, Qt::LeftToRight, current},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pinnedGeometry(container, current, preferred, c.pinned, c.insets, c.direction), c.expected)
            << int(c.pinned);
}

TEST(ViewPinning, PaddingStandsInForZeroInsetsAndThePinFollowsTheParent)
{
    QWidget parent;
    parent.resize(200, 100);
    parent.show(); // a hidden widget's resize reaches it only when shown
    auto* view = new QWidget(&parent);
    PinOptions options;
    options.padding = QSizeF(20, 10);
    EdgePin* pin = pinToSuperview(view, options);
    ASSERT_NE(pin, nullptr);
    // Padding is the total for both sides, so 20 by 10 becomes 10 at each side and 5 above and
    // below.
    EXPECT_EQ(pin->insets(), (EdgeInsets{5, 10, 5, 10}));
    EXPECT_EQ(view->geometry(), QRect(10, 5, 180, 90));
    parent.resize(300, 50);
    EXPECT_EQ(view->geometry(), QRect(10, 5, 280, 40));
    pin->setInsets({});
    EXPECT_EQ(view->geometry(), QRect(0, 0, 300, 50));

    // Insets that are not all zero win over the padding.
    options.insets = {0, 1, 0, 0};
    EXPECT_EQ(pinToSuperview(view, options)->insets(), (EdgeInsets{0, 1, 0, 0}));
}

TEST(ViewPinning, LeftOutEdgesMarginsAndReplacement)
{
    QWidget parent;
    parent.resize(200, 100);
    parent.setContentsMargins(8, 8, 8, 8);
    auto* view = new QWidget(&parent);
    view->setGeometry(0, 30, 50, 20);
    view->setFixedHeight(20);
    PinOptions options;
    options.leftOut = Edge::top;
    options.toMargins = true;
    EdgePin* first = pinToSuperview(view, options);
    EXPECT_EQ(first->pinnedEdges(), Edge::leading | Edge::bottom | Edge::trailing);
    // Margins of 8 leave 184 of the width and put the bottom at 92; with the top left out, the
    // fixed height 20 gives y = 72.
    EXPECT_EQ(view->geometry(), QRect(8, 72, 184, 20));

    EdgePin* second = pinToSuperview(view, {});
    EXPECT_EQ(edgePin(view), second);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 200, 20)); // the fixed height holds
}

TEST(ViewPinning, NothingWithoutParentAndThePinEndsWithTheParent)
{
    QWidget orphan;
    EXPECT_EQ(pinToSuperview(&orphan), nullptr);
    EXPECT_EQ(edgePin(&orphan), nullptr);

    QWidget first;
    QWidget second;
    first.show();
    first.resize(100, 100);
    second.resize(50, 50);
    auto* view = new QWidget(&first);
    pinToSuperview(view);
    view->setParent(&second);
    EXPECT_EQ(edgePin(view), nullptr);
    first.resize(300, 300);
    // Neither the old parent's new size nor the second parent's 50 by 50 reaches the view.
    EXPECT_EQ(view->size(), QSize(100, 100));
}
