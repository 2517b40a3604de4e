/*
 * Draws a three-point line that is flat or bent up or down, and morphs between these forms.
 * setState computes the target points and starts an animation that moves the displayed points
 * towards them; painting only strokes the displayed points. Both polygons must have the same
 * number of points for a morph, otherwise the target is shown at once.
 */
#include "TolvaUI/Controls/DragIndicatorView.h"

#include "VeskKit/Motion/Animator.h"

#include <QPainter>
#include <QPointer>

namespace Tolva {

DragIndicatorView::DragIndicatorView(QWidget* parent) : QWidget(parent)
{
    color_.setRgbF(1.0f, 1.0f, 1.0f, 0.1f);
    setAttribute(Qt::WA_TranslucentBackground);
}

QPolygonF DragIndicatorView::shape(DragIndicatorState state, const QSizeF& size, double t, double i)
{
    const double w = size.width();
    const double h = size.height();
    if (w <= 0.0 || h <= 0.0)
        return {};
    // For a height of 20, t = 4 and i = 2, d is 4. Pointing up then puts the ends at y = 14 and
    // the middle at y = 6, since y grows downwards.
    const double d = h / 2 - t - i;
    const double bend = state == DragIndicatorState::pointingUp ? -d : (state == DragIndicatorState::pointingDown ? d : 0.0);
    return QPolygonF({QPointF(t / 2, h / 2 - bend), QPointF(w / 2, h / 2 + bend), QPointF(w - t / 2, h / 2 - bend)});
}

void DragIndicatorView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void DragIndicatorView::setThickness(double thickness)
{
    thickness_ = thickness;
    update();
}

void DragIndicatorView::setState(DragIndicatorState state)
{
    state_ = state;
    target_ = shape(state_, size(), thickness_, inset_);
    // Covers the first shape and a widget without area, whose polygon is empty: there is nothing
    // to blend point by point.
    if (displayed_.isEmpty() || displayed_.size() != target_.size()) {
        displayed_ = target_;
        update();
        return;
    }
    // A running morph plays on; the drawn shape then takes the latest target.
    if (animating_)
        return;
    animating_ = true;
    const QPolygonF from = displayed_;
    QPointer<DragIndicatorView> weak(this);
    VeskKit::animateSpring(this, 0.12, 1.0, [weak, from](double t) {
        if (!weak)
            return;
        QPolygonF current;
        // Starts from the captured points but reads the target live, so a state set during the
        // morph changes where it ends without a restart.
        for (int p = 0; p < from.size(); ++p)
            current << from[p] + (weak->target_.value(p) - from[p]) * t;
        weak->displayed_ = current;
        weak->update();
    }, [weak] {
        if (!weak)
            return;
        weak->animating_ = false;
        // Lands exactly on the latest target, whatever the last animation step produced.
        weak->displayed_ = weak->target_;
        weak->update();
    });
}

void DragIndicatorView::resizeEvent(QResizeEvent*)
{
    // The shape follows only on the next state change, unless none was drawn yet.
    if (displayed_.isEmpty()) {
        target_ = shape(state_, size(), thickness_, inset_);
        displayed_ = target_;
    }
}

void DragIndicatorView::paintEvent(QPaintEvent*)
{
    if (displayed_.size() < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, thickness_);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawPolyline(displayed_);
}

} // namespace Tolva
