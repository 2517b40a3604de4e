/*
 * Turns left-button mouse events into a press, a highlight and a tap. A press sets tracking_,
 * moves switch the pressed state through setPressed(), and a release runs tapAction if the view is
 * still pressed. setPressed() fires onPress or onRelease and starts the fade, whose steps arrive
 * in setHighlightOpacity() and repaint.
 */
#include "VeskKit/Views/TappableView.h"

#include "VeskKit/Motion/Animator.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace VeskKit {

TappableView::TappableView(QWidget* parent) : QWidget(parent), highlightColor_(QColor::fromRgbF(0, 0, 0, 0.06f)) {}

void TappableView::setHighlightColor(const QColor& color)
{
    highlightColor_ = color;
    update();
}

void TappableView::setHighlightOpacity(double opacity)
{
    highlightOpacity_ = opacity;
    update();
}

bool TappableView::isInsideScrollArea() const
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(ancestor))
            return true;
    }
    return false;
}

// Acts on real changes, so dragging out and back within one press fires onRelease and then onPress
// again. The fade starts from the opacity now shown, so reversing it halfway does not jump.
void TappableView::setPressed(bool pressed)
{
    if (pressed == isBeingPressed_)
        return;
    isBeingPressed_ = pressed;
    const double from = highlightOpacity_;
    const double to = pressed ? 1.0 : 0.0;
    if (pressed && onPress)
        onPress();
    if (!pressed && onRelease)
        onRelease();
    animateSpring(this, pressed ? highlightAnimationDuration : 0.36, 1.0,
                  [this, from, to](double progress) { setHighlightOpacity(mix(from, to, progress)); });
}

void TappableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    initialPressLocation_ = event->position();
    recognizingSimultaneously_ = isInsideScrollArea();
    if (exclusionRect && exclusionRect->contains(event->position())) {
        // With tracking_ off, the moves and release of this press do nothing.
        tracking_ = false;
        return;
    }
    tracking_ = true;
    setPressed(true);
}

void TappableView::mouseMoveEvent(QMouseEvent* event)
{
    if (!tracking_)
        return;
    const QPointF location = event->position();
    bool on = false;
    if (recognizingSimultaneously_) {
        // Checked per axis: a move of (10, -10) still counts, 11 on either axis ends the press.
        on = std::abs(location.x() - initialPressLocation_.x()) <= 10.0
            && std::abs(location.y() - initialPressLocation_.y()) <= 10.0;
        if (!on) {
            // Scrolling took over: the press is over for good.
            tracking_ = false;
            setPressed(false);
            return;
        }
    } else {
        // Only the vertical position matters: a view 44 high stays pressed from -72 to 116,
        // however far sideways.
        on = location.y() >= -72.0 && location.y() <= height() + 72.0;
    }
    setPressed(on);
}

void TappableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracking_ || event->button() != Qt::LeftButton)
        return;
    tracking_ = false;
    if (isBeingPressed_ && tapAction) {
        // Runs before onRelease, from a copy so that the action may replace tapAction. The view is
        // still used afterwards, so the action must not delete it outright.
        const auto action = tapAction;
        action(*this);
    }
    setPressed(false);
    recognizingSimultaneously_ = false;
}

void TappableView::paintEvent(QPaintEvent*)
{
    if (highlightOpacity_ <= 0.0)
        return;
    QPainter painter(this);
    painter.setOpacity(highlightOpacity_);
    painter.fillRect(rect(), highlightColor_);
}

} // namespace VeskKit
