#pragma once

#include "VeskKit/Motion/Spring.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace VeskKit {

// An animation on the kit's spring that can be scrubbed, paused, reversed, continued and stopped where
// it is. Its body is given the spring's value for the time reached (0 at the start, 1 at the end, past 1
// while an underdamped spring overshoots) and sets every animated thing from it; scrubbing moves the
// time. Runs a timer only while running; with the kit's duration scale at 0 a run ends at once.
// GUI thread only. Once inactive (completed or stopped) it deletes itself later, so holders keep a
// QPointer.
class PropertyAnimator : public QObject {
    Q_OBJECT
public:
    enum class State { inactive, active };
    enum class Position { end, start, current };

    // An animation of the given duration and damping ratio.
    PropertyAnimator(QObject* owner, double seconds, double dampingRatio);
    // An animation on a given spring: the spring, not a duration, decides how long it runs.
    PropertyAnimator(QObject* owner, const SpringParameters& spring);
    ~PropertyAnimator() override;

    void setAnimations(std::function<void(double value)> body) { body_ = std::move(body); }
    void addCompletion(std::function<void(Position)> completion) { completions_.push_back(std::move(completion)); }
    // Paused at either end instead of completing, so that it can still be scrubbed back.
    void setPausesOnCompletion(bool pauses) { pausesOnCompletion_ = pauses; }
    bool pausesOnCompletion() const { return pausesOnCompletion_; }
    // A reversed run heads for the start.
    void setReversed(bool reversed);
    bool isReversed() const { return reversed_; }

    // The time reached, 0…1 of the duration. Setting it pauses a run and applies the body.
    double fractionComplete() const { return fraction_; }
    void setFractionComplete(double fraction);
    double value() const { return valueAt(fraction_); }
    double duration() const { return seconds_; }

    void start();
    void pause();
    // Runs on from where it is towards its end (or start when reversed), over the remaining time
    // multiplied by the factor.
    void continueAnimation(double durationFactor = 1.0);
    // Stops where it is without finishing: no completion runs, and it runs no more.
    void stop();

    State state() const { return state_; }
    bool isRunning() const { return running_; }

    // The value of a spring animation of this kind at a fraction of its time: 0 at 0, exactly 1 at 1.
    double valueAt(double fraction) const;
    // How long a spring takes to settle within 0.1 % of its end.
    static double settlingTime(const SpringParameters& spring);

private:
    void run(double durationFactor);
    void apply();
    void reachEnd();
    void finish(Position position);
    void stopTimer();

    SpringParameters spring_;
    double seconds_ = 0;
    double fraction_ = 0;
    bool reversed_ = false;
    bool pausesOnCompletion_ = false;
    bool running_ = false;
    bool ended_ = false; // completed or stopped: it runs no more
    State state_ = State::inactive;
    std::function<void(double)> body_;
    std::vector<std::function<void(Position)>> completions_;
    QPointer<QVariantAnimation> timer_;
};

} // namespace VeskKit
