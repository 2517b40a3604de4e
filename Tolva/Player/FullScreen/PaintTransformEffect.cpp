/*
 * Draws a widget's picture through a transform and an opacity, leaving its geometry alone. The
 * setters store a value and ask for a repaint only when it differs; draw then uses both. The
 * static helpers build transforms about a point of a rectangle for callers to pass in.
 */
#include "Tolva/Player/FullScreen/PaintTransformEffect.h"

#include "Tolva/Player/PlayerMaths.h"

#include <QPainter>


namespace Tolva {

PaintTransformEffect::PaintTransformEffect(QObject* parent) : QGraphicsEffect(parent) {}

void PaintTransformEffect::setPaintTransform(const QTransform& transform)
{
    if (transform == transform_)
        return;
    transform_ = transform;
    // Qt keeps the effect's old bounds until told, and would clip or leave behind what the new
    // transform paints.
    updateBoundingRect();
    update();
}

void PaintTransformEffect::setPaintOpacity(double opacity)
{
    opacity = PlayerMaths::clampedOr(opacity, 1.0, 0.0, 1.0);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

QRectF PaintTransformEffect::boundingRectFor(const QRectF& rect) const
{
    return transform_.mapRect(rect) | rect;
}

QTransform PaintTransformEffect::anchored(const QRectF& rect, QSizeF scale, QPointF translation, QPointF anchor)
{
    const QPointF pivot(rect.left() + rect.width() * anchor.x(), rect.top() + rect.height() * anchor.y());
    QTransform transform;
    transform.translate(pivot.x() + translation.x(), pivot.y() + translation.y());
    transform.scale(scale.width(), scale.height());
    // Calls nearest the end act on a point first: pivot to the origin, scale, then back with the
    // translation unscaled.
    transform.translate(-pivot.x(), -pivot.y());
    return transform;
}

QTransform PaintTransformEffect::aboutCentre(const QRectF& rect, double scale, QPointF shift)
{
    const QPointF centre = rect.center();
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.scale(scale, scale);
    // The shift comes before the scale: a shift of 10 at scale 2 moves the picture by 20.
    transform.translate(shift.x() - centre.x(), shift.y() - centre.y());
    return transform;
}

void PaintTransformEffect::draw(QPainter* painter)
{
    if (opacity_ <= 0)
        return;
    if (transform_.isIdentity() && opacity_ >= 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setTransform(transform_, true);
    painter->drawPixmap(offset, picture);
    painter->restore();
}

} // namespace Tolva
