/*
 * Shows an artwork enlarged over the whole window and lets the user zoom, drag and dismiss it.
 * open() covers the parent and hides the source view, which reappears when the viewer closes or is
 * destroyed. Pinches, keys and the wheel go through zoomBy(), which keeps its running state in the
 * tracker and spread_, while a mouse drag writes zoom_ directly. paintEvent() draws whatever zoom_
 * holds, so each input ends by changing it and asking for a repaint.
 */
#include "Tolva/Detail/Album/ArtworkViewer.h"

#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKit/Bar/Symbols.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {
// A synthetic two-finger spread: the tracker sees fingers this far apart at the gesture's start.
constexpr double baseDistance = 100.0;
constexpr double keyStep = 1.25;
constexpr double cornerRadius = 8.0;
} // namespace

ArtworkViewer::ArtworkViewer(QImage artwork, QWidget* source, QWidget* window)
    : QWidget(window), artwork_(std::move(artwork)), source_(source), closeButton_(new QToolButton(this))
{
    setObjectName(QStringLiteral("artworkViewer"));
    setFocusPolicy(Qt::StrongFocus);
    // Closing destroys the viewer, so code that calls close() returns right after it.
    setAttribute(Qt::WA_DeleteOnClose);
    closeButton_->setObjectName(QStringLiteral("artworkViewerClose"));
    closeButton_->setIcon(VeskKit::symbolIcon(QStringLiteral("xmark"), Qt::white));
    closeButton_->setAutoRaise(true);
    closeButton_->setFixedSize(32, 32);
    closeButton_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Close")));
    closeButton_->setToolTip(closeButton_->accessibleName());
    connect(closeButton_, &QToolButton::clicked, this, &ArtworkViewer::close);
    closeButton_->hide();
    // The parent's resize events are watched because a child widget does not follow its parent's
    // size by itself.
    if (window)
        window->installEventFilter(this);
}

ArtworkViewer::~ArtworkViewer()
{
    // Covers a viewer destroyed without close(), such as one deleted together with its window, so
    // the source does not stay hidden.
    if (source_)
        source_->setVisible(true);
}

void ArtworkViewer::open()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    if (source_)
        source_->setVisible(false);
    show();
    raise();
    // Key presses reach the viewer only with focus, and Escape is one of the ways out.
    setFocus(Qt::OtherFocusReason);
}

void ArtworkViewer::close()
{
    // QWidget::close() is not virtual, so a close through the base class skips this line; the
    // destructor then shows the source.
    if (source_)
        source_->setVisible(true);
    QWidget::close();
}

QRectF ArtworkViewer::fittedFrame(const QSizeF& bounds, const QSize& image)
{
    // An image without size gets a centred square, which also avoids dividing by zero below.
    if (image.width() <= 0 || image.height() <= 0) {
        const double side = std::min(bounds.width(), bounds.height());
        return {(bounds.width() - side) / 2, (bounds.height() - side) / 2, side, side};
    }
    // The smaller ratio fits both sides, and small images are enlarged: 400 by 400 in 800 by 600
    // gives min(2, 1.5) = 1.5, a square of 600 at x = 100, y = 0.
    const double scale = std::min(bounds.width() / image.width(), bounds.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    return {(bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2, size.width(), size.height()};
}

void ArtworkViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The veil fades with the zoom, so a pinch that shrinks the artwork shows the page beneath.
    QColor veil(Qt::black);
    veil.setAlphaF(std::clamp(zoomScale(), 0.0, 1.0));
    painter.fillRect(rect(), veil);
    const QImage shown = artwork_.isNull() ? Placeholders::artwork() : artwork_;
    const QRectF frame = fittedFrame(size(), shown.size());
    // The origin moves to the frame's centre before zoom_ is combined with it, so zoom_ works in
    // coordinates centred on the artwork and an identity leaves it exactly fitted.
    painter.translate(frame.center());
    painter.setTransform(zoom_, true);
    const QRectF local(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height());
    QPainterPath clip;
    clip.addRoundedRect(local, cornerRadius, cornerRadius);
    // Set after the transform, so the rounded corners scale and move with the artwork.
    painter.setClipPath(clip);
    painter.drawImage(local, shown);
}

void ArtworkViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    closeButton_->move(width() - closeButton_->width() - 20, 12);
}

bool ArtworkViewer::eventFilter(QObject* watched, QEvent* event)
{
    // The viewer covers the window as it resizes.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ArtworkViewer::zoomBy(double factor, const QPointF& around)
{
    const QRectF frame = fittedFrame(size(), (artwork_.isNull() ? Placeholders::artwork() : artwork_).size());
    // The first step of a zoom anchors the tracker to the current zoom_; later steps must not,
    // since the tracker is given the total spread since the anchor. Two steps of 1.1 give a spread
    // of 1.21, a finger distance of 121 against the 100 at the start.
    if (!zooming_) {
        zooming_ = true;
        spread_ = 1.0;
        tracker_.anchor(zoom_, frame.center(), {around, 2, baseDistance, 0.0});
    }
    spread_ *= factor;
    zoom_ = tracker_.transform(frame.center(), {around, 2, baseDistance * spread_, 0.0});
    update();
}

void ArtworkViewer::endZoom()
{
    if (!zooming_)
        return;
    zooming_ = false;
    // Read before the tracker is reset below, as the reset discards the scale.
    if (tracker_.currentScale() < pinchCloseScale) {
        close();
        return;
    }
    // The zoom is a look, not a state: the artwork goes back to its fitted size.
    zoom_ = QTransform();
    tracker_ = PinchZoomTransformTracker();
    update();
}

bool ArtworkViewer::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::ZoomNativeGesture:
        // The gesture reports a change, not a scale: 0.05 becomes a factor of 1.05.
        zoomBy(1.0 + gesture->value(), gesture->position());
        return true;
    case Qt::EndNativeGesture:
        endZoom();
        return true;
    default:
        return QWidget::event(event);
    }
}

void ArtworkViewer::keyPressEvent(QKeyEvent* event)
{
    const QPointF centre = rect().center();
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(keyStep, centre);
        zooming_ = false; // keys keep the zoom until Escape or 0
        return;
    case Qt::Key_Minus:
        zoomBy(1.0 / keyStep, centre);
        // As with plus, the next step anchors afresh at the zoom reached so far.
        zooming_ = false;
        return;
    case Qt::Key_0:
        // endZoom() does nothing unless a zoom is running, and the key steps have cleared the
        // flag.
        zooming_ = true;
        endZoom();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ArtworkViewer::wheelEvent(QWheelEvent* event)
{
    // A plain wheel turn is left unaccepted, so Qt can offer it to the parent.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // A notch of 120 is one key step: two notches zoom by 1.25 squared, about 1.56, and half a
    // notch by about 1.12.
    const double steps = event->angleDelta().y() / 120.0;
    zoomBy(std::pow(keyStep, steps), event->position());
    zooming_ = false;
}

void ArtworkViewer::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    pressPosition_ = lastPosition_ = previousPosition_ = event->position();
    lastTime_ = previousTime_ = event->timestamp();
}

void ArtworkViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    // Two points are kept, so the release can measure speed over a stretch that starts before the
    // last move.
    previousPosition_ = lastPosition_;
    previousTime_ = lastTime_;
    lastPosition_ = event->position();
    lastTime_ = event->timestamp();
    // A drag down carries the artwork with it; up, it follows at a fifth of the pace.
    const double dy = lastPosition_.y() - pressPosition_.y();
    // Replaces zoom_ outright, including a zoom left by keys or wheel. A drag of 50 up moves the
    // artwork by 10.
    zoom_ = QTransform::fromTranslate(0, dy > 0 ? dy : dy / 5);
    closeButton_->hide();
    update();
}

void ArtworkViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    pressed_ = false;
    const QPointF moved = event->position() - pressPosition_;
    // The pace of the last stretch of the drag, from the move before the release.
    const bool movedSince = event->timestamp() > previousTime_;
    // Timestamps are in milliseconds: 30 down in 20 ms gives 1500 per second. Without elapsed time
    // the speed counts as 0, which avoids a division by zero.
    const double speed = movedSince ? (event->position().y() - previousPosition_.y()) * 1000.0 / double(event->timestamp() - previousTime_) : 0.0;
    if (moved.y() > dragCloseDistance || speed > flingCloseSpeed) {
        close();
        return;
    }
    // So short a movement counts as a click and toggles the close button, which starts hidden.
    if (moved.manhattanLength() < 4)
        closeButton_->setVisible(!closeButton_->isVisible());
    zoom_ = QTransform();
    update();
}

} // namespace Tolva
