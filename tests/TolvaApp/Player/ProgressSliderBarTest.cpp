// The progress bar clamps out-of-range values, jumps or moves by travel, and cancels a drag far off it.
#include "Tolva/Player/Bar/ProgressSliderBar.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// A slider 200 wide on a 20 high bar, recording its actions in order.
struct RecordedSlider {
    // The callbacks and the connection capture this, so they write into this object's own list and
    // counter; bar is a QObject and cannot be copied, which keeps the struct from being copied
    // away from under them. One shared list records how different actions interleave, not merely
    // that each fired.
    RecordedSlider()
    {
        // The width turns an x position into progress as x / 200, so a press at 60 means 0.3 and
        // 20 pixels of travel mean 0.1.
        bar.resize(200, 20);
        bar.beginSlidingAction = [this] { events << QStringLiteral("begin"); };
        bar.continueSlidingAction = [this] { events << QStringLiteral("continue"); };
        bar.endSlidingAction = [this] { events << QStringLiteral("end"); };
        bar.cancelSlidingAction = [this] { events << QStringLiteral("cancel"); };
        bar.tapAction = [this] { events << QStringLiteral("tap"); };
        bar.slideChangeAction = [this](double value) { events << QStringLiteral("change %1").arg(value); };
        // Counted apart from events, because setting the progress from code emits updated without
        // firing an action.
        QObject::connect(&bar, &ProgressSliderBar::updated, &bar, [this] { ++updates; });
        bar.show();
    }
    ProgressSliderBar bar;
    QStringList events;
    int updates = 0;
};

} // namespace

TEST(ProgressSliderBarTest, OutOfRangeProgressIsClampedAndDrawnLikeAnyOther)
{
    RecordedSlider s;
    s.bar.setCurrentProgress(0.5);
    EXPECT_EQ(s.updates, 1);
    s.bar.setCurrentProgress(1.2);
    EXPECT_EQ(s.bar.currentProgress(), 1.0);
    EXPECT_DOUBLE_EQ(s.bar.fillEnd(), 200.0);
    EXPECT_EQ(s.updates, 2);
    s.bar.setCurrentProgress(1.0); // already there
    EXPECT_EQ(s.updates, 2);
    // NaN compares false with everything, so comparing it against the two bounds alone would let
    // it through; it has to end at 0.
    s.bar.setCurrentProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(s.bar.currentProgress(), 0.0);
    EXPECT_DOUBLE_EQ(s.bar.fillEnd(), 0.0);
    EXPECT_TRUE(s.events.isEmpty()); // no drag, no actions
}

TEST(ProgressSliderBarTest, AbsolutePressesJumpAndRelativeOnesMoveByTheTravel)
{
    RecordedSlider absolute;
    absolute.bar.setCurrentProgress(0.8);
    // The press alone jumps from 0.8 to 60 / 200 = 0.3. The release at the same point then adds an
    // end but no second change.
    QTest::mousePress(&absolute.bar, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_DOUBLE_EQ(absolute.bar.currentProgress(), 0.3);
    QTest::mouseRelease(&absolute.bar, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(absolute.events, (QStringList{QStringLiteral("begin"), QStringLiteral("change 0.3"), QStringLiteral("end")}));

    RecordedSlider relative;
    relative.bar.setRelative(true);
    relative.bar.setCurrentProgress(0.8);
    QTest::mousePress(&relative.bar, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_DOUBLE_EQ(relative.bar.currentProgress(), 0.8);
    // The travel counts, not the position: (80 - 60) / 200 = 0.1 on top of 0.8. The tolerance
    // allows for rounding in that sum.
    QTest::mouseMove(&relative.bar, QPoint(80, 10));
    EXPECT_NEAR(relative.bar.currentProgress(), 0.9, 1e-9);
    // Travel of 139 pixels would give 0.8 + 0.695 = 1.495, which is held at 1.
    QTest::mouseMove(&relative.bar, QPoint(199, 10));
    EXPECT_DOUBLE_EQ(relative.bar.currentProgress(), 1.0);
    QTest::mouseRelease(&relative.bar, Qt::LeftButton, {}, QPoint(199, 10));
    EXPECT_FALSE(relative.bar.isSliding());
    EXPECT_EQ(relative.events.first(), QStringLiteral("begin"));
    EXPECT_EQ(relative.events.last(), QStringLiteral("end"));
}

TEST(ProgressSliderBarTest, ATapFiresTheTapThenTheEndAndLeavesTheProgressWhereItWas)
{
    RecordedSlider s;
    s.bar.setTapEnabled(true);
    s.bar.setCurrentProgress(0.7);
    // With taps enabled the press still jumps, here to 20 / 200 = 0.1; only the release without
    // travel shows that it was a tap, and 0.7 is put back.
    QTest::mousePress(&s.bar, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(&s.bar, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_DOUBLE_EQ(s.bar.currentProgress(), 0.7);
    // The owner hears the level go back before the tap: a tap that opens a menu changes no volume.
    EXPECT_EQ(s.events, (QStringList{QStringLiteral("begin"), QStringLiteral("change 0.1"), QStringLiteral("change 0.7"),
                                     QStringLiteral("tap"), QStringLiteral("end")}));
}

TEST(ProgressSliderBarTest, APointerFarAboveTheBarCancelsTheDrag)
{
    RecordedSlider s;
    QTest::mousePress(&s.bar, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(&s.bar, QPoint(120, 10));
    // 30 pixels above the top edge cancels. The x of 150 would mean 0.75, but this point is not
    // applied, so the value stays at 120 / 200 = 0.6 and does not return to where the drag began.
    QTest::mouseMove(&s.bar, QPoint(150, -30));
    EXPECT_FALSE(s.bar.isSliding());
    EXPECT_EQ(s.events.last(), QStringLiteral("cancel"));
    EXPECT_DOUBLE_EQ(s.bar.currentProgress(), 0.6); // the last point inside
}

TEST(ProgressSliderBarTest, KeysStepLikeAWholeDragAndStopAtTheEnds)
{
    RecordedSlider s;
    s.bar.setCurrentProgress(0.98);
    // A key step is 0.05, as the step from 1.0 down to 0.95 below shows, so 0.98 would pass the
    // end and stops at 1.
    QTest::keyClick(&s.bar, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(s.bar.currentProgress(), 1.0);
    EXPECT_EQ(s.events, (QStringList{QStringLiteral("begin"), QStringLiteral("change 1"), QStringLiteral("continue"), QStringLiteral("end")}));
    s.events.clear();
    // At the end a further step changes nothing, so not even a begin is sent.
    QTest::keyClick(&s.bar, Qt::Key_Right);
    EXPECT_TRUE(s.events.isEmpty());
    QTest::keyClick(&s.bar, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(s.bar.currentProgress(), 0.95);
    s.bar.setEnabledBar(false);
    // Cleared again because the Left key above recorded a whole drag of its own.
    s.events.clear();
    QTest::keyClick(&s.bar, Qt::Key_Left);
    QTest::mousePress(&s.bar, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(s.events.isEmpty());
    EXPECT_DOUBLE_EQ(s.bar.currentProgress(), 0.95);
}
