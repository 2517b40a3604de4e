#pragma once

#include <QPointF>
#include <QTransform>

#include <functional>
#include <vector>

namespace Tolva {

// Two fingers on an artwork: the first two touches are tracked (a third is ignored), the gesture begins
// as soon as two are down and goes on with one; it ends when the last lifts. It measures the touches'
// centroid, distance and angle. Pure: fed touch ids and positions.
class PinchPanRecognizer {
public:
    enum class State { possible, began, changed, ended, cancelled, failed };
    struct Touch {
        int id;
        QPointF position;
    };

    void touchesBegan(const std::vector<Touch>& touches);
    void touchesMoved(const std::vector<Touch>& touches);
    void touchesEnded(const std::vector<int>& ids);
    void touchesCancelled(const std::vector<int>& ids);
    // After an end, cancel or failure: ready for the next gesture.
    void reset();

    State state() const { return state_; }
    int touchCount() const { return int(tracked_.size()); }
    QPointF centroid() const;
    double distance() const; // 0 unless two touches
    double angle() const;    // radians from the first touch to the second; 0 unless two
    // Told when the number of tracked touches changes while the gesture runs.
    std::function<void()> onTouchCountChanged;

private:
    void lift(const std::vector<int>& ids, State whenNoneLeft);

    std::vector<Touch> tracked_;
    State state_ = State::possible;
};

// The zoom and pan the touches give an artwork: anchored when the gesture begins and whenever the number
// of touches changes, so the content under the touches stays under their centroid; the scale resists
// beyond 0.96…4.2. Positions are in the coordinates the artwork's centre is given in. Pure.
class PinchZoom {
public:
    void begin(const PinchPanRecognizer& touches, QPointF centre);
    void reanchor(const PinchPanRecognizer& touches, QPointF centre);
    void apply(const PinchPanRecognizer& touches, QPointF centre);
    // The same from a centroid and a spread (0: one touch, a pan) — a touchpad's pinch gives its spread
    // as a growing factor at the pointer.
    void begin(QPointF centroid, double spread, QPointF centre);
    void reanchor(QPointF centroid, double spread, QPointF centre);
    void apply(QPointF centroid, double spread, QPointF centre);
    double scale() const { return scale_; }
    QPointF translation() const { return translation_; }
    // Scaled about the centre, then moved.
    QTransform transform(QPointF centre) const;
    static double rubberBand(double scale);

private:
    double scale_ = 1;
    QPointF translation_;
    double anchoredScale_ = 1;
    QPointF anchoredTranslation_;
    QPointF anchoredPivot_;
    double anchoredDistance_ = 0;
};

} // namespace Tolva
