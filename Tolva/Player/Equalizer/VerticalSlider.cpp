/*
 * Draws a vertical fader and turns pointer drags into slider positions. Painting and dragging
 * share the same mapping between value and height, so the knob moves with the pointer, apart from
 * rounding. A press records the pointer and the value, moves are worked out from that record, and
 * the release ends the drag. The position itself is handed to QSlider, which stores it and sends
 * the signals.
 */
#include "Tolva/Player/Equalizer/VerticalSlider.h"

#include "TolvaUI/Theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace VerticalSliderMaths {

double positionOf(double value, double lower, double upper, double height, double knobHeight)
{
    // The knob's centre can travel the height less one knob. With height 104, knob 4 and a range
    // of -120 to 120, travel is 100 and the value 0 sits at 0.5 * 100 + 2 = 52.
    const double travel = height - knobHeight;
    const double span = upper - lower;
    // An empty range counts as share 0, which puts the knob at the bottom instead of dividing by
    // zero.
    const double share = span > 0 ? (value - lower) / span : 0;
    return (1 - share) * travel + knobHeight / 2;
}

double valueForDrag(double start, double translation, double lower, double upper, double height, double knobHeight,
                    double step)
{
    const double travel = height - knobHeight;
    // Without travel or a range there is nothing to divide by, so the start value is kept, within
    // the bounds.
    if (!(travel > 0) || !(upper > lower) || !std::isfinite(translation))
        return std::clamp(start, lower, upper);
    const double y = positionOf(start, lower, upper, height, knobHeight) + translation;
    // The inverse of positionOf. In the example there, a drag of -10 from 0 gives y = 42 and (1 -
    // 40 / 100) * 240 - 120 = 24; a step of 5 then rounds it to 25.
    const double raw = (1 - (y - knobHeight / 2) / travel) * (upper - lower) + lower;
    const double held = std::max(std::min(raw, upper), lower);
    return step > 0 ? std::round(held / step) * step : held;
}

} // namespace VerticalSliderMaths

VerticalSlider::VerticalSlider(QWidget* parent) : QSlider(Qt::Vertical, parent)
{
    setMinimumWidth(int(knobWidth) + 4);
    setFocusPolicy(Qt::StrongFocus);
}

double VerticalSlider::positionOf(double value) const
{
    return VerticalSliderMaths::positionOf(value, minimum(), maximum(), height(), knobHeight);
}

void VerticalSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::current();
    const QColor accent = isEnabled() ? Theme::tintColor() : theme.colors.text.tertiary;
    const double middle = width() / 2.0;
    // The track, stronger while dragged.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(theme.colors.text.primary, dragging_ ? 0.16 : 0.08));
    painter.drawRoundedRect(QRectF(middle - trackWidth / 2, 0, trackWidth, height()), cornerRadius, cornerRadius);
    const double zero = positionOf(0);
    if (minimum() <= 0 && 0 <= maximum())
        painter.fillRect(QRectF(0, zero - 0.5, width(), 1), withAlpha(theme.colors.text.secondary, 0.3));
    // The fill joins the zero line and the knob, up for a gain and down for a cut.
    const double at = positionOf(value());
    // The smaller y is the top edge and the distance is the height, so the rectangle is valid on
    // either side of zero.
    painter.fillRect(QRectF(middle - trackWidth / 2, std::min(at, zero), trackWidth, std::abs(at - zero)), accent);
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(middle - knobWidth / 2, at - knobHeight / 2, knobWidth, knobHeight), cornerRadius, cornerRadius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void VerticalSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        // Ignored so that the press can go on to the parent widget.
        event->ignore();
        return;
    }
    dragging_ = true;
    pressY_ = event->position().y();
    startValue_ = value();
    // Must come before any move: QSlider sends sliderMoved only while the slider is down.
    setSliderDown(true);
    update();
}

void VerticalSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // Worked out from the press each time, not from the last move, so rounding does not add up. A
    // pointer that has gone past an end must come back to where the limit was reached before the
    // value changes again.
    const double next = VerticalSliderMaths::valueForDrag(startValue_, event->position().y() - pressY_, minimum(), maximum(),
                                                          height(), knobHeight, singleStep());
    setSliderPosition(int(std::lround(next)));
}

void VerticalSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    setSliderDown(false);
    update();
}

} // namespace Tolva
