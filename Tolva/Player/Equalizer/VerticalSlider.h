#pragma once

#include <QSlider>

namespace Tolva {

// The fader's geometry and drag as numbers, in the slider's own units. Pure, so each rule is checked
// on its own.
namespace VerticalSliderMaths {

// Where a value sits from the top: the upper bound half a knob below the top edge, the lower bound
// half a knob above the bottom edge.
double positionOf(double value, double lower, double upper, double height, double knobHeight);
// A drag of `translation` points (down positive) from the knob of `start`: held within the range and
// rounded to the step (halves away from zero, the grid anchored at 0).
double valueForDrag(double start, double translation, double lower, double upper, double height, double knobHeight,
                    double step);

} // namespace VerticalSliderMaths

// The equaliser's fader: a thin rounded track, a bar filled from the zero line to the value and a flat
// knob. A drag anywhere on it moves the value by the pointer's travel from where the value stood when
// the press began, not to the point pressed. Keys, wheel and the slider's signals are QSlider's. GUI
// thread only.
class VerticalSlider : public QSlider {
    Q_OBJECT
public:
    explicit VerticalSlider(QWidget* parent = nullptr);

    bool isDragging() const { return dragging_; }
    static constexpr double knobWidth = 20;
    static constexpr double knobHeight = 4;
    static constexpr double trackWidth = 12;
    static constexpr double cornerRadius = 1.5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double positionOf(double value) const;

    bool dragging_ = false;
    double pressY_ = 0;
    int startValue_ = 0;
};

} // namespace Tolva
