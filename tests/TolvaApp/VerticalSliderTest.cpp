// The equaliser's faders move by the pointer's travel, held to their range and step; a press alone moves nothing.
#include "Tolva/Player/Equalizer/VerticalSlider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tolva;
namespace Maths = Tolva::VerticalSliderMaths;

// The fader's numbers for the equaliser's bands: −12…+12 dB in tenths, 244 points high, a 4-point knob.
TEST(VerticalSliderMathsTest, ADragMovesByItsTravelHeldToTheRangeAndTheStep)
{
    const double lower = -120, upper = 120, height = 244, knob = 4; // a point of travel per tenth
    const double travel = height - knob;
    EXPECT_DOUBLE_EQ(Maths::positionOf(upper, lower, upper, height, knob), knob / 2);
    EXPECT_DOUBLE_EQ(Maths::positionOf(lower, lower, upper, height, knob), height - knob / 2);
    EXPECT_DOUBLE_EQ(Maths::positionOf(0, lower, upper, height, knob), height / 2);
    struct Case {
        double start;
        double translation;
        double expected;
    };
    const Case cases[] = {
        {0, 0, 0},                       // a touch that does not move keeps the value
        {0, -travel / 240, 1},           // one step up
        {0, travel / 240, -1},           // one step down
        {50, -travel, 120},              // past the top holds at the bound
        {50, travel * 3, -120},          // past the bottom too
        {0, std::nan(""), 0},            // nonsense moves nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start * 1000 + c.translation);
        EXPECT_NEAR(Maths::valueForDrag(c.start, c.translation, lower, upper, height, knob, 1), c.expected, 1e-9);
    }
    // Halves round away from zero on a grid anchored at 0, not at the lower bound.
    EXPECT_DOUBLE_EQ(Maths::valueForDrag(0, -travel / 240 * 0.5, lower, upper, height, knob, 1), 1);
    EXPECT_DOUBLE_EQ(Maths::valueForDrag(0, travel / 240 * 0.5, lower, upper, height, knob, 1), -1);
    EXPECT_DOUBLE_EQ(Maths::valueForDrag(0, -travel / 240 * 15, lower, upper, height, knob, 10), 20); // 15 → 20
    EXPECT_DOUBLE_EQ(Maths::valueForDrag(0, travel / 240 * 15, lower, upper, height, knob, 10), -20);
}

// A press anywhere on the fader moves nothing; the value follows the pointer's travel from where it
// stood, and the slider's press and release are told for the equaliser's stores.
TEST(VerticalSliderTest, ADragAnywhereMovesTheValueByItsTravel)
{
    VerticalSlider slider;
    slider.setRange(-120, 120);
    slider.setSingleStep(1);
    slider.setFixedSize(24, 204);
    slider.setValue(30);
    slider.show();
    QSignalSpy pressed(&slider, &QSlider::sliderPressed);
    QSignalSpy released(&slider, &QSlider::sliderReleased);
    const double travel = 204 - VerticalSlider::knobHeight;
    // Pressed near the bottom, far from the knob: the value stays.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(12, 190));
    EXPECT_TRUE(slider.isDragging());
    EXPECT_EQ(slider.value(), 30);
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 190 - travel / 4), slider.mapToGlobal(QPointF(12, 190 - travel / 4)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    EXPECT_EQ(slider.value(), 90); // a quarter of the travel is a quarter of the 240 tenths
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(12, int(190 - travel / 4)));
    EXPECT_FALSE(slider.isDragging());
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(slider.value(), 90);
    // Keys still step it.
    QTest::keyClick(&slider, Qt::Key_Up);
    EXPECT_EQ(slider.value(), 91);
}
