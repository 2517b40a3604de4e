#pragma once

#include "Tolva/Detail/PinchZoomTransformTracker.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace Tolva {

// The artwork large over a black veil that covers the window. It closes with its button, Escape, a
// drag down past dragCloseDistance or faster than flingCloseSpeed, or a pinch released below
// pinchCloseScale; a shorter drag springs back, and a drag up moves the artwork at a fifth of the
// pointer's pace. The close button shows after a click and hides after the next. Touchpad pinches,
// Ctrl+wheel and the +/- keys zoom about the pointer; the zoom springs back to the fitted size when
// the gesture ends. The source view is hidden while the viewer shows. GUI thread.
class ArtworkViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr double pinchCloseScale = 0.55;
    static constexpr double dragCloseDistance = 128.0;
    static constexpr double flingCloseSpeed = 960.0; // points a second, downwards

    ArtworkViewer(QImage artwork, QWidget* source, QWidget* window);
    ~ArtworkViewer() override;

    // Covers the window and takes the keyboard.
    void open();
    void close();

    // The artwork's rectangle at rest in bounds: fitted, or the centred square without an image.
    static QRectF fittedFrame(const QSizeF& bounds, const QSize& image);
    double zoomScale() const { return tracker_.currentScale(); }
    const QTransform& zoomTransform() const { return zoom_; }
    QToolButton* closeButton() const { return closeButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One step of a zoom about a point: a spread as a ratio of the gesture's start.
    void zoomBy(double factor, const QPointF& around);
    void endZoom();

    QImage artwork_;
    QPointer<QWidget> source_;
    QToolButton* closeButton_;
    PinchZoomTransformTracker tracker_;
    QTransform zoom_;
    double spread_ = 1.0; // the gesture's spread so far
    bool zooming_ = false;
    // Where the pointer went down and where it was at the move before the latest, with their times.
    QPointF pressPosition_;
    QPointF lastPosition_;
    quint64 lastTime_ = 0;
    QPointF previousPosition_;
    quint64 previousTime_ = 0;
    bool pressed_ = false;
};

} // namespace Tolva
