// The index scrubber maps a touch to its entry, reports each new one once, and ignores presses when too short.
#include "TolvaUI/Controls/IndexScrubberView.h"
#include "VeskKit/Motion/Animator.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks the index scrubber at three levels: the bare arithmetic of IndexScrubberMapping, presses
// passed straight to beginPress(), movePress() and endPress(), and mouse and key events sent by
// QTest. The fixture records the three callbacks in changes, downs and ups, so a test can tell a
// reported move from a silent one. It sets the animation scale to zero so that animated changes
// can be read at once, and TearDown restores it because the scale is global.
QStringList titles(int count)
{
    QStringList list;
    // Single letters from A on, so a title tells its index: entry 9 is J.
    for (int i = 0; i < count; ++i)
        list << QString(QChar(u'A' + i));
    return list;
}

class IndexScrubberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VeskKit::setAnimationDurationScale(0.0);
        // At this height ten titles get 20 each, which the coordinates in the tests below rely on.
        scrubber.resize(35, 400);
        scrubber.indexChangeAction = [this](int index) { changes.push_back(index); };
        scrubber.touchDownAction = [this] { ++downs; };
        scrubber.touchUpAction = [this] { ++ups; };
    }
    void TearDown() override { VeskKit::setAnimationDurationScale(1.0); }

    IndexScrubberView scrubber;
    std::vector<int> changes;
    int downs = 0;
    int ups = 0;
};

TEST(IndexScrubberMappingTest, EntryHeights)
{
    // Ten is taken off the height, the rest is shared out and rounded down, and 20 is the ceiling:
    // (400 - 10) / 27 gives 14, while (400 - 10) / 10 would give 39 and is held at 20.
    EXPECT_EQ(IndexScrubberMapping::entryHeight(400, 0, 0, 27), 14.0);
    EXPECT_EQ(IndexScrubberMapping::entryHeight(400, 0, 0, 10), 20.0);
    // With no height or no entries there is nothing to divide, and the full 20 is the answer.
    EXPECT_EQ(IndexScrubberMapping::entryHeight(0, 0, 0, 10), 20.0);
    EXPECT_EQ(IndexScrubberMapping::entryHeight(400, 0, 0, 0), 20.0);
    // The two middle arguments are taken off as well: 110 - 50 - 50 - 10 leaves nothing to share.
    EXPECT_EQ(IndexScrubberMapping::entryHeight(110, 50, 50, 4), 0.0);
    EXPECT_FALSE(IndexScrubberMapping::showsTitles(14, true));
    EXPECT_TRUE(IndexScrubberMapping::showsTitles(15, true));
    EXPECT_FALSE(IndexScrubberMapping::showsTitles(20, false));
}

TEST(IndexScrubberMappingTest, TouchToIndex)
{
    struct Case {
        double y;
        double entry;
        int count;
        int expected;
    };
    // The index is y divided by the entry height, rounded down and held between 0 and count - 1:
    // 19.9 / 20 gives 0, and 5000 / 20 gives 250, held at 9. An empty list gives -1. A zero or
    // negative entry height counts as 1, so y 3 gives 3, and a NaN position gives 0.
    const std::vector<Case> cases{
        {0, 20, 10, 0},   {19.9, 20, 10, 0}, {20, 20, 10, 1},  {-30, 20, 10, 0},  {199, 20, 10, 9},
        {5000, 20, 10, 9}, {10, 20, 0, -1},  {3, 0, 5, 3},     {2.5, -4, 5, 2},   {std::nan(""), 20, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndexScrubberMapping::indexAt(c.y, c.entry, c.count), c.expected) << c.y << " " << c.entry;
    // The bubble is centred on y and kept inside the view: 100 - 28 / 2 is 86, 5 - 14 is raised to
    // 0, and 199 - 14 is lowered to 200 - 28 = 172.
    EXPECT_EQ(IndexScrubberMapping::bubbleTop(5, 28, 200), 0.0);
    EXPECT_EQ(IndexScrubberMapping::bubbleTop(100, 28, 200), 86.0);
    EXPECT_EQ(IndexScrubberMapping::bubbleTop(199, 28, 200), 172.0);
}

TEST_F(IndexScrubberTest, DraggingReportsEachNewEntry)
{
    scrubber.setIndices(titles(10));
    scrubber.beginPress(QPointF(10, 45));
    EXPECT_EQ(downs, 1);
    EXPECT_TRUE(scrubber.isTrackingTouch());
    EXPECT_TRUE(scrubber.isPressed());
    scrubber.movePress(QPointF(10, 50));
    scrubber.movePress(QPointF(10, 130));
    scrubber.movePress(QPointF(10, -40));
    scrubber.movePress(QPointF(10, 900));
    scrubber.endPress(QPointF(10, 900));
    // 45 and 50 both lie in entry 2, so it is reported once. Then 130 gives 6, and the positions
    // outside the column give the first and the last entry. Releasing on the entry already
    // reported adds nothing.
    EXPECT_EQ(changes, (std::vector<int>{2, 6, 0, 9}));
    EXPECT_EQ(ups, 1);
    EXPECT_FALSE(scrubber.isTrackingTouch());
    EXPECT_FALSE(scrubber.isPressed());
    EXPECT_EQ(scrubber.currentIndex(), 9);
    EXPECT_EQ(scrubber.accessibilityValue(), QStringLiteral("J"));
}

TEST_F(IndexScrubberTest, APressOnThePreviousEntryReportsNothingAtFirst)
{
    scrubber.setIndices(titles(10));
    scrubber.beginPress(QPointF(10, 45));
    scrubber.endPress(QPointF(10, 45));
    changes.clear();
    // The current index moves to 7, but 2 remains the last entry a press reported. The next press,
    // at 50, is in entry 2 again and so has nothing new to report.
    scrubber.setCurrentIndexAnimated(7);
    scrubber.beginPress(QPointF(10, 50));
    EXPECT_TRUE(changes.empty());
    scrubber.endPress(QPointF(10, 50));
    EXPECT_EQ(scrubber.currentIndex(), 2) << "release snaps to the entry under the pointer";
    EXPECT_TRUE(changes.empty());
}

TEST_F(IndexScrubberTest, ACancelledPressEndsTheTracking)
{
    scrubber.setIndices(titles(10));
    scrubber.show();
    scrubber.beginPress(QPointF(10, 45));
    scrubber.setCurrentIndexAnimated(5);
    EXPECT_EQ(scrubber.currentIndex(), 2) << "ignored while tracking";
    // Once the view is hidden it can't count on a release, so hiding has to end the press itself,
    // with its one touch-up call.
    scrubber.hide();
    EXPECT_FALSE(scrubber.isTrackingTouch());
    EXPECT_FALSE(scrubber.isPressed());
    EXPECT_EQ(ups, 1);
    scrubber.setCurrentIndexAnimated(5);
    EXPECT_EQ(scrubber.currentIndex(), 5);
}

TEST_F(IndexScrubberTest, TooShortForItsEntriesItIgnoresPresses)
{
    scrubber.setIndices(titles(26));
    scrubber.resize(35, 30); // (30 - 10) / 26 rounds down to no height per entry
    scrubber.show();
    QTest::mousePress(&scrubber, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_FALSE(scrubber.isTrackingTouch());
    // These belong to a press that was not taken. Neither may call back, or the owner would get a
    // touch-up without its touch-down.
    QTest::mouseMove(&scrubber, QPoint(10, 25));
    QTest::mouseRelease(&scrubber, Qt::LeftButton, {}, QPoint(10, 25));
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(ups, 0);
    EXPECT_FALSE(scrubber.isPressed());
    EXPECT_EQ(scrubber.currentIndex(), 0);
    // Tall enough again, the same press tracks.
    scrubber.resize(35, 400);
    QTest::mousePress(&scrubber, Qt::LeftButton, {}, QPoint(10, 70));
    EXPECT_TRUE(scrubber.isTrackingTouch());
    QTest::mouseRelease(&scrubber, Qt::LeftButton, {}, QPoint(10, 70));
    EXPECT_EQ(downs, 1);
}

TEST_F(IndexScrubberTest, TheMouseDrivesThePress)
{
    scrubber.setIndices(titles(10));
    scrubber.show();
    QTest::mousePress(&scrubber, Qt::LeftButton, {}, QPoint(10, 70));
    EXPECT_TRUE(scrubber.isTrackingTouch());
    QTest::mouseRelease(&scrubber, Qt::LeftButton, {}, QPoint(10, 70));
    EXPECT_FALSE(scrubber.isTrackingTouch());
    EXPECT_EQ(scrubber.currentIndex(), 3);
    // Below the column: the lower half of the view goes to the last entry.
    QTest::mouseClick(&scrubber, Qt::LeftButton, {}, QPoint(10, 350));
    EXPECT_EQ(scrubber.currentIndex(), 9);
    EXPECT_EQ(changes.back(), 9);
}

TEST_F(IndexScrubberTest, WithoutTitlesAPressStillShowsTheBubble)
{
    // No titles are set, so no entry can be reported or read out. The touch callbacks still come
    // as a pair.
    scrubber.beginPress(QPointF(10, 45));
    EXPECT_EQ(downs, 1);
    EXPECT_TRUE(scrubber.isPressed());
    scrubber.endPress(QPointF(10, 45));
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(scrubber.accessibilityValue().isEmpty());
}

TEST_F(IndexScrubberTest, SettingAndAdjustingTheIndex)
{
    scrubber.setIndices(titles(10));
    // Values outside the list are held at its ends: -5 becomes 0, and 100 becomes 9 with ten
    // titles.
    scrubber.setCurrentIndex(-5);
    EXPECT_EQ(scrubber.currentIndex(), 0);
    scrubber.setCurrentIndex(100);
    EXPECT_EQ(scrubber.currentIndex(), 9);
    EXPECT_TRUE(changes.empty()) << "programmatic moves are not reported";
    scrubber.adjustIndex(1);
    EXPECT_TRUE(changes.empty()) << "nothing past the last entry";
    // Unlike setCurrentIndex(), adjustIndex() reports the move it makes, here from 9 to 8.
    scrubber.adjustIndex(-1);
    EXPECT_EQ(changes, std::vector<int>{8});
    scrubber.setCurrentIndex(0);
    // Already at the first entry, so nothing moves and the list still holds only the 8.
    scrubber.adjustIndex(-1);
    EXPECT_EQ(changes.size(), 1u);
    QTest::keyClick(&scrubber, Qt::Key_Down);
    EXPECT_EQ(scrubber.currentIndex(), 1);
}

} // namespace
