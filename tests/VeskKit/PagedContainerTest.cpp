// The paged container never scrolls negative, and moves on a sideways wheel only where the page does not scroll.
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Paging/PagedContainerViewController.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace VeskKit;

namespace {

// The pager is 1000 by 500, so in single column page n starts at n times 1000. With animations at
// zero duration, offsets can be read right after each call.
class PagedContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAnimationDurationScale(0.0);
        pager.resize(1000, 500);
        pager.show();
    }
    void TearDown() override { setAnimationDurationScale(1.0); }

    // The pages have no parent until they are given to the pager. They are frameless so that the
    // viewport fills the whole page, which the inset checks count on, and their window titles are
    // what titles() returns.
    std::vector<QWidget*> pages(int count)
    {
        std::vector<QWidget*> result;
        for (int i = 0; i < count; ++i) {
            auto* page = new QListWidget;
            page->setFrameShape(QFrame::NoFrame);
            page->setWindowTitle(QStringLiteral("Page %1").arg(i));
            result.push_back(page);
        }
        return result;
    }

    PagedContainerViewController pager;
};

} // namespace

TEST_F(PagedContainerTest, SingleColumnPages)
{
    // Set before there are pages, so it cannot be checked yet. Once three pages arrive, 5 is
    // brought down to the last index, 2, and the offset becomes 2 times 1000.
    pager.setInitialPageIndex(5);
    // Created before the pages are set, because that call already reports the page change.
    QSignalSpy changed(&pager, &PagedContainerViewController::didChangePage);
    pager.setControllers(pages(3));
    EXPECT_EQ(pager.currentPageIndex(), 2);
    EXPECT_EQ(changed.last().first().toInt(), 2);
    EXPECT_DOUBLE_EQ(pager.horizontalOffset(), 2000.0);
    EXPECT_EQ(pager.controllers()[1]->geometry(), QRect(1000, 0, 1000, 500));
    pager.scrollToPage(0, true);
    EXPECT_EQ(pager.currentPageIndex(), 0);
    EXPECT_DOUBLE_EQ(pager.horizontalOffset(), 0.0);
    EXPECT_EQ(pager.titles()[1], QStringLiteral("Page 1"));
    EXPECT_EQ(pager.currentController(), pager.controllers()[0]);

    // With no pages left the index falls back to 0, which then names no page, so the current
    // controller is null.
    pager.setControllers({});
    EXPECT_EQ(pager.currentPageIndex(), 0);
    EXPECT_EQ(pager.currentController(), nullptr);
}

TEST_F(PagedContainerTest, MultiColumnNeverScrollsNegativeAndSwitchesBack)
{
    pager.setControllers(pages(2));
    pager.setSingleColumn(false);
    // Columns are 375 wide with 20 before and between them, so the second starts at 415 and ends
    // at 790. Both fit into 1000, so there is nothing to scroll and the offset stays zero for
    // either page.
    EXPECT_EQ(pager.controllers()[0]->width(), 375);
    EXPECT_EQ(pager.controllers()[1]->x(), 20 + 375 + 20);
    for (int page : {0, 1}) {
        pager.scrollToPage(page, false);
        EXPECT_DOUBLE_EQ(pager.horizontalOffset(), 0.0) << page;
    }
    // Going back to single column lays the pages out again at full width.
    pager.setSingleColumn(true);
    EXPECT_EQ(pager.controllers()[1]->geometry(), QRect(1000, 0, 1000, 500));
}

TEST_F(PagedContainerTest, ScrollInsetsReachTheChildren)
{
    pager.setControllers(pages(2));
    // The cast holds because pages() makes only QListWidget objects.
    auto* list = static_cast<QListWidget*>(pager.controllers()[0]);
    // The first value is the top inset and the third the bottom one: the viewport runs from 30 to
    // 480 in a page 500 high.
    pager.setScrollInsets({30, 10, 20, 10});
    EXPECT_EQ(list->viewport()->geometry().top(), 30);
    EXPECT_EQ(list->viewport()->geometry().bottom() + 1, 500 - 20);
}

// Wheel turns over a page's content: a sideways one moves the pager unless the content under it scrolls
// sideways itself; an upright one is the content's.
TEST_F(PagedContainerTest, ASidewaysWheelOverAPageMovesThePagerUnlessTheContentScrollsSideways)
{
    std::vector<QWidget*> children = pages(3);
    auto* wide = new QScrollArea;
    wide->setWidget(new QWidget);
    // Content 3000 wide in a page 1000 wide leaves the area room to scroll sideways, unlike the
    // empty lists.
    wide->widget()->resize(3000, 100);
    // The replaced page has no parent yet, so nothing else would delete it.
    delete children[1];
    children[1] = wide;
    const struct {
        const char* name;
        int page;
        QPoint delta;
        bool pagerMoves;
    } cases[] = {
        {"sideways over a list", 0, QPoint(-120, 0), true},
        {"upright over a list", 0, QPoint(0, -120), false},
        {"sideways over wide content", 1, QPoint(-120, 0), false},
    };
    pager.setControllers(children);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts from its own page, because an earlier case may have moved the pager.
        pager.scrollToPage(testCase.page, false);
        const double before = pager.horizontalOffset();
        QWidget* page = pager.controllers()[size_t(testCase.page)];
        auto* area = qobject_cast<QAbstractScrollArea*>(page);
        ASSERT_TRUE(area);
        // The event goes to the viewport, where Qt delivers wheel events for a scroll area, so it
        // has to find its way from there to the pager.
        QWidget* under = area->viewport();
        const int contentBefore = area->horizontalScrollBar()->value();
        const QPointF at(under->width() / 2.0, under->height() / 2.0);
        // Only the angle delta is set; 120 units are one notch of an ordinary wheel.
        QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), testCase.delta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &wheel);
        // Checks whether the pager moved, not how far.
        EXPECT_EQ(pager.horizontalOffset() != before, testCase.pagerMoves);
        if (testCase.page == 1) {
            EXPECT_NE(area->horizontalScrollBar()->value(), contentBefore); // the wide content took it
        }
    }
}

TEST_F(PagedContainerTest, PagesFollowASizeGivenWhileTheContainerWasHidden)
{
    pager.setControllers(pages(3));
    pager.scrollToPage(1, false);
    // A hidden widget gets its resize event only when it is shown again, so the new size reaches
    // the layout late.
    pager.hide();
    pager.resize(400, 300);
    pager.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(pager.controllers()[1]->geometry(), QRect(400, 0, 400, 300));
    // Page 1 stays current and its offset follows the new width of 400; an offset left at 1000
    // would point past it.
    EXPECT_DOUBLE_EQ(pager.horizontalOffset(), 400.0);
}
