#pragma once

#include "Tolva/Player/FullScreen/PinchPan.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace Tolva {

// Zoom and pan of an artwork painted by a widget: two fingers on a touch screen (then one, as a pan), or
// a touchpad's pinch at the pointer; when they lift the artwork springs back in 0.5 s. The widget paints
// the artwork through `transform()`. GUI thread only.
class ArtworkPinch : public QObject {
    Q_OBJECT
public:
    // `artwork` gives the artwork's rectangle in the widget; `changed` repaints.
    ArtworkPinch(QWidget* view, std::function<QRectF()> artwork, std::function<void()> changed);

    QTransform transform() const { return transform_; }
    // Keys and a wheel with Ctrl, as the artwork viewer: zoom by a factor about a point and keep it,
    // between 1 and `maxKeptZoom`, until the zoom is reset (it then springs back).
    void zoomBy(double factor, QPointF at);
    void resetZoom();
    static constexpr double keyStep = 1.25;
    static constexpr double maxKeptZoom = 4.2;
    // The kept zoom after another step: scaled about the point, the total held between 1 and the most;
    // at 1 it is centred again.
    static QTransform steppedZoom(const QTransform& current, double factor, QPointF at);
    bool isZoomActive() const { return active_; }
    // True right after a zoom starts, false right after its spring back starts.
    std::function<void(bool zooming)> onPinchStateChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool touch(QEvent* event);
    bool nativeGesture(QEvent* event);
    bool wheel(QEvent* event);
    void follow(PinchPanRecognizer::State before);
    void begin(QPointF centroid, double spread);
    void show();
    void end();

    QWidget* view_;
    std::function<QRectF()> artwork_;
    std::function<void()> changed_;
    PinchPanRecognizer touches_;
    PinchZoom zoom_;
    QPointF centre_;
    QTransform transform_;
    bool active_ = false;
    double touchpadSpread_ = 1;
    QPointer<QVariantAnimation> springBack_;
};

} // namespace Tolva
