/*
 * Zooms artwork in a watched widget by touch pinch, touchpad pinch, Ctrl with the wheel or a
 * direct zoomBy, keeping the result in transform_ and reporting it through changed_. Touches pass
 * through the recogniser and follow, touchpad gestures go straight to begin; both then share
 * zoom_, centre_ and active_, and run begin, show and end in that order. A pinch is temporary, as
 * end springs the artwork home. A stepped zoom stays until it is stepped back, reset or replaced
 * by a pinch, and is refused while a pinch is active.
 */
#include "Tolva/Player/FullScreen/ArtworkPinch.h"

#include "VeskKit/Motion/Animator.h"

#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Tolva {

ArtworkPinch::ArtworkPinch(QWidget* view, std::function<QRectF()> artwork, std::function<void()> changed)
    : QObject(view), view_(view), artwork_(std::move(artwork)), changed_(std::move(changed))
{
    // Qt sends touch events to a widget only when it has this attribute.
    view_->setAttribute(Qt::WA_AcceptTouchEvents);
    view_->installEventFilter(this);
    // The zoom is reanchored to the new set of fingers before it is applied to them. Outside a
    // pinch show does nothing, so nothing is drawn.
    touches_.onTouchCountChanged = [this] {
        zoom_.reanchor(touches_, centre_);
        zoom_.apply(touches_, centre_);
        show();
    };
}

bool ArtworkPinch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_)
        return false;
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touch(event);
    case QEvent::NativeGesture:
        return nativeGesture(event);
    case QEvent::Wheel:
        return wheel(event);
    default:
        return false;
    }
}

bool ArtworkPinch::touch(QEvent* event)
{
    auto* touchEvent = static_cast<QTouchEvent*>(event);
    // Taken, so the rest of the touch sequence comes here too.
    touchEvent->accept();
    // Kept from before the event is fed in, so that follow can see the change over the event as a
    // whole.
    const PinchPanRecognizer::State before = touches_.state();
    if (event->type() == QEvent::TouchCancel) {
        std::vector<int> ids;
        for (const QEventPoint& point : touchEvent->points())
            ids.push_back(point.id());
        touches_.touchesCancelled(ids);
        follow(before);
        return true;
    }
    std::vector<PinchPanRecognizer::Touch> pressed;
    std::vector<PinchPanRecognizer::Touch> moved;
    std::vector<int> released;
    // The artwork is tested where it is drawn now, with any zoom applied, not where it rests.
    const QRectF artwork = transform_.mapRect(artwork_());
    for (const QEventPoint& point : touchEvent->points()) {
        const PinchPanRecognizer::Touch touch{point.id(), point.position()};
        if (point.state() == QEventPoint::Pressed) {
            // Only fingers put on the artwork take part.
            if (artwork.contains(point.position()))
                pressed.push_back(touch);
        } else if (point.state() == QEventPoint::Released) {
            released.push_back(point.id());
        } else if (point.state() == QEventPoint::Updated) {
            moved.push_back(touch);
        }
    }
    if (!pressed.empty())
        touches_.touchesBegan(pressed);
    if (!moved.empty())
        touches_.touchesMoved(moved);
    if (!released.empty())
        touches_.touchesEnded(released);
    follow(before);
    return true;
}

// Acts on the recogniser's change of state over one event. A change from possible to began just
// starts the pinch; one straight to changed starts it and applies the movement in the same call.
// After any finish the recogniser is reset for the next touch, even when no pinch was active and
// end does nothing.
void ArtworkPinch::follow(PinchPanRecognizer::State before)
{
    using State = PinchPanRecognizer::State;
    const State now = touches_.state();
    const bool started = before == State::possible && (now == State::began || now == State::changed);
    if (started) {
        begin(touches_.centroid(), touches_.distance());
        if (now == State::began)
            return;
    }
    if (now == State::changed) {
        zoom_.apply(touches_, centre_);
        show();
    } else if (now == State::ended || now == State::cancelled || now == State::failed) {
        end();
        touches_.reset();
    }
}

bool ArtworkPinch::nativeGesture(QEvent* event)
{
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        // A touchpad reports no finger distance, so the spread is a relative one starting at 1.
        touchpadSpread_ = 1;
        return false;
    case Qt::ZoomNativeGesture:
        if (!active_) {
            if (!transform_.mapRect(artwork_()).contains(gesture->position()))
                return false;
            // Begun with the spread before this step, so the first step counts as well: steps of
            // 0.1 and 0.1 take the spread from 1 to 1.1 and then 1.21.
            begin(gesture->position(), touchpadSpread_);
        }
        // Each step grows or shrinks the spread by its value, as two fingers moving apart would.
        touchpadSpread_ *= 1 + gesture->value();
        zoom_.apply(gesture->position(), touchpadSpread_, centre_);
        show();
        return true;
    case Qt::EndNativeGesture:
        end();
        return false;
    default:
        return false;
    }
}

bool ArtworkPinch::wheel(QEvent* event)
{
    auto* wheelEvent = static_cast<QWheelEvent*>(event);
    if (!(wheelEvent->modifiers() & Qt::ControlModifier) || active_)
        return false;
    // A usual wheel notch is 120, making one keyStep; half a notch gives its square root, and
    // turning the other way divides.
    zoomBy(std::pow(keyStep, wheelEvent->angleDelta().y() / 120.0), wheelEvent->position());
    return true;
}

QTransform ArtworkPinch::steppedZoom(const QTransform& current, double factor, QPointF at)
{
    if (!std::isfinite(factor) || factor <= 0)
        return current;
    const double scale = current.m11();
    // At scale 2 a factor of 0.4 asks for 0.8, which is held at 1. The result is then the
    // identity, so any shift left by earlier steps goes too.
    const double wanted = std::clamp(scale * factor, 1.0, maxKeptZoom);
    if (wanted <= 1)
        return QTransform();
    const double step = wanted / scale;
    // Applied after the current transform, so the point now shown at the given position stays
    // there while the rest scales around it.
    return current * QTransform::fromTranslate(at.x(), at.y()).scale(step, step).translate(-at.x(), -at.y());
}

void ArtworkPinch::zoomBy(double factor, QPointF at)
{
    if (active_ || artwork_().isEmpty())
        return;
    // Stopped first, or a running spring would go on overwriting transform_.
    if (springBack_)
        springBack_->stop();
    transform_ = steppedZoom(transform_, factor, at);
    if (changed_)
        changed_();
}

void ArtworkPinch::resetZoom()
{
    if (active_ || transform_.isIdentity())
        return;
    // Springs back as a lifted pinch does.
    active_ = true;
    end();
}

void ArtworkPinch::begin(QPointF centroid, double spread)
{
    const QRectF artwork = artwork_();
    if (artwork.isEmpty())
        return;
    if (springBack_)
        springBack_->stop();
    // Taken once and used for the whole pinch, even if the artwork's rectangle changes meanwhile.
    centre_ = artwork.center();
    zoom_.begin(centroid, spread, centre_);
    // A pinch starts from the unzoomed artwork, dropping a stepped zoom.
    transform_ = QTransform();
    active_ = true;
    if (onPinchStateChanged)
        onPinchStateChanged(true);
}

void ArtworkPinch::show()
{
    if (!active_)
        return;
    transform_ = zoom_.transform(centre_);
    if (changed_)
        changed_();
}

void ArtworkPinch::end()
{
    if (!active_)
        return;
    // Cleared before the spring starts, so a new pinch or step can interrupt the way back.
    active_ = false;
    const QTransform from = transform_;
    QPointer<ArtworkPinch> self(this);
    springBack_ = VeskKit::animateSpring(
        this, 0.5, 0.78,
        [self, from](double progress) {
            if (!self)
                return;
            // Mixed from the transform at release, not the last frame. Halfway, a scale of 1.6
            // becomes 1.3 and a shift of 40 becomes 20.
            self->transform_ = QTransform(VeskKit::mix(from.m11(), 1, progress), 0, 0, VeskKit::mix(from.m22(), 1, progress),
                                          VeskKit::mix(from.dx(), 0, progress), VeskKit::mix(from.dy(), 0, progress));
            if (self->changed_)
                self->changed_();
        },
        [self] {
            if (!self)
                return;
            // Set to the exact identity, which resetZoom tests for.
            self->transform_ = QTransform();
            if (self->changed_)
                self->changed_();
        });
    // Told as the spring starts, so the artwork is still on its way back at this point.
    if (onPinchStateChanged)
        onPinchStateChanged(false);
}

} // namespace Tolva
