/*
 * Turns touches into a zoom and a pan. The recognizer keeps up to two touches and a state, and the
 * zoom takes their centroid and spread: begin sets the starting anchor, apply measures each move
 * against it, and reanchor must be called when the number of touches changes. Without that, the
 * jump of the centroid from two fingers to one would be taken for a pan.
 */
#include "Tolva/Player/FullScreen/PinchPan.h"

#include "VeskKit/Motion/ScaleRubberBand.h"

#include <algorithm>
#include <cmath>

namespace Tolva {

void PinchPanRecognizer::touchesBegan(const std::vector<Touch>& touches)
{
    const int before = touchCount();
    for (const Touch& touch : touches) {
        const bool known = std::any_of(tracked_.begin(), tracked_.end(), [&](const Touch& t) { return t.id == touch.id; });
        if (tracked_.size() < 2 && !known)
            tracked_.push_back(touch);
    }
    if (state_ == State::began || state_ == State::changed) {
        // A repeated or third touch leaves the count as it was and tells nobody. The callback runs
        // with the new touch already tracked, so a reanchor from it sees the new centroid.
        if (touchCount() != before) {
            if (onTouchCountChanged)
                onTouchCountChanged();
            state_ = State::changed;
        }
    } else if (state_ == State::possible && touchCount() >= 2) {
        state_ = State::began; // a single finger never starts it
    }
}

void PinchPanRecognizer::touchesMoved(const std::vector<Touch>& touches)
{
    for (const Touch& touch : touches)
        for (Touch& t : tracked_)
            if (t.id == touch.id)
                t.position = touch.position;
    if (state_ == State::began || state_ == State::changed)
        state_ = State::changed;
}

void PinchPanRecognizer::touchesEnded(const std::vector<int>& ids)
{
    lift(ids, State::ended);
}

void PinchPanRecognizer::touchesCancelled(const std::vector<int>& ids)
{
    lift(ids, State::cancelled);
}

// Shared by end and cancel, which differ just in the final state. While a finger remains, a
// running gesture goes on.
void PinchPanRecognizer::lift(const std::vector<int>& ids, State whenNoneLeft)
{
    const int before = touchCount();
    std::erase_if(tracked_, [&](const Touch& t) { return std::find(ids.begin(), ids.end(), t.id) != ids.end(); });
    const bool running = state_ == State::began || state_ == State::changed;
    if (!tracked_.empty()) {
        if (running) {
            if (touchCount() != before && onTouchCountChanged)
                onTouchCountChanged();
            state_ = State::changed;
        }
        return;
    }
    // A lone finger that lifts never began a gesture, so it fails. Final states stay until reset;
    // new touches alone don't start another gesture.
    state_ = running ? whenNoneLeft : State::failed;
}

void PinchPanRecognizer::reset()
{
    tracked_.clear();
    state_ = State::possible;
}

QPointF PinchPanRecognizer::centroid() const
{
    if (tracked_.empty())
        return {};
    QPointF sum;
    for (const Touch& t : tracked_)
        sum += t.position;
    return sum / double(tracked_.size());
}

double PinchPanRecognizer::distance() const
{
    if (tracked_.size() != 2)
        return 0;
    const QPointF d = tracked_[1].position - tracked_[0].position;
    return std::hypot(d.x(), d.y());
}

double PinchPanRecognizer::angle() const
{
    if (tracked_.size() != 2)
        return 0;
    const QPointF d = tracked_[1].position - tracked_[0].position;
    return std::atan2(d.y(), d.x());
}

double PinchZoom::rubberBand(double s)
{
    return VeskKit::rubberBandedScale(s, 0.96, 4.2, 3);
}

void PinchZoom::begin(const PinchPanRecognizer& touches, QPointF centre)
{
    begin(touches.centroid(), touches.touchCount() == 2 ? touches.distance() : 0, centre);
}

void PinchZoom::reanchor(const PinchPanRecognizer& touches, QPointF centre)
{
    reanchor(touches.centroid(), touches.touchCount() == 2 ? touches.distance() : 0, centre);
}

void PinchZoom::apply(const PinchPanRecognizer& touches, QPointF centre)
{
    apply(touches.centroid(), touches.touchCount() == 2 ? touches.distance() : 0, centre);
}

void PinchZoom::begin(QPointF centroid, double spread, QPointF centre)
{
    scale_ = 1;
    translation_ = {};
    reanchor(centroid, spread, centre);
}

// Stores the content point under the centroid, in unscaled units from the centre: at scale 2 with
// no translation, a centroid 100 right of the centre gives a pivot of 50.
void PinchZoom::reanchor(QPointF centroid, double spread, QPointF centre)
{
    anchoredScale_ = scale_;
    anchoredTranslation_ = translation_;
    // Keeps the division finite should the scale reach zero.
    const double s = std::max(anchoredScale_, 0.0001);
    anchoredPivot_ = (centroid - centre - anchoredTranslation_) / s;
    anchoredDistance_ = spread;
}

void PinchZoom::apply(QPointF centroid, double spread, QPointF centre)
{
    // With one touch the spread is 0, so the factor stays 1 and only the centroid's movement
    // counts.
    double factor = 1;
    if (anchoredDistance_ > 0 && spread > 0)
        factor = spread / anchoredDistance_;
    scale_ = rubberBand(factor * anchoredScale_);
    // Puts the pivot back under the centroid. With a pivot of 100, a centroid still 100 from the
    // centre and a scale of 2, the translation is 100 - 200 = -100, and the point lands at 200 -
    // 100 = 100.
    translation_ = centroid - centre - anchoredPivot_ * scale_;
}

QTransform PinchZoom::transform(QPointF centre) const
{
    QTransform t;
    t.translate(centre.x() + translation_.x(), centre.y() + translation_.y());
    t.scale(scale_, scale_);
    t.translate(-centre.x(), -centre.y());
    return t;
}

} // namespace Tolva
