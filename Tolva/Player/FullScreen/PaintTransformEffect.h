#pragma once

#include <QGraphicsEffect>
#include <QTransform>

namespace Tolva {

// Paints its widget through a transform and at an opacity without moving it in its layout, so a morph
// that runs every frame lays nothing out again. The transform is in the widget's own coordinates and may
// reach past its edges. GUI thread only.
class PaintTransformEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit PaintTransformEffect(QObject* parent = nullptr);

    void setPaintTransform(const QTransform& transform);
    QTransform paintTransform() const { return transform_; }
    void setPaintOpacity(double opacity);
    double paintOpacity() const { return opacity_; }
    QRectF boundingRectFor(const QRectF& rect) const override;

    // Scaled by `scale` about the centre of the rectangle after a shift by `shift` (scaled with it).
    static QTransform aboutCentre(const QRectF& rect, double scale, QPointF shift);
    // Scaled by (sx, sy) about the point at `anchor` (fractions of the rectangle), then moved by
    // `translation`.
    static QTransform anchored(const QRectF& rect, QSizeF scale, QPointF translation, QPointF anchor);

protected:
    void draw(QPainter* painter) override;

private:
    QTransform transform_;
    double opacity_ = 1;
};

} // namespace Tolva
