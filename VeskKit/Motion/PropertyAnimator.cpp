/*
 * Plays, scrubs and reverses a spring animation whose position is fraction_, the share of its time
 * reached. Scrubbing and the timer both write fraction_ and call apply(), which turns it into a
 * spring value for the body. run() moves it linearly towards 0 or 1, and reachEnd() then either
 * leaves the animator active or has finish() run the completions and schedule deletion. Once
 * ended_ is set, calls to start, pause, scrub or continue do nothing.
 */
#include "VeskKit/Motion/PropertyAnimator.h"

#include "VeskKit/Motion/Animator.h"

#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace VeskKit {

PropertyAnimator::PropertyAnimator(QObject* owner, double seconds, double dampingRatio)
    : QObject(owner), spring_(springForDuration(seconds, dampingRatio)), seconds_(std::max(seconds, 0.0))
{
}

PropertyAnimator::PropertyAnimator(QObject* owner, const SpringParameters& spring)
    : QObject(owner), spring_(spring), seconds_(settlingTime(spring))
{
}

PropertyAnimator::~PropertyAnimator()
{
    stopTimer();
}

double PropertyAnimator::settlingTime(const SpringParameters& spring)
{
    // Steps of a millisecond until the spring stays within 0.1 %: at most ten seconds of it.
    constexpr double step = 0.001;
    // Remembers the last sample outside the band, not the first inside it, because an underdamped
    // spring can enter the band and overshoot out again.
    double settled = 0;
    for (double t = step; t <= 10.0; t += step) {
        if (std::abs(1.0 - springProgress(spring, t)) > 0.001)
            settled = t + step;
    }
    return std::max(settled, step);
}

double PropertyAnimator::valueAt(double fraction) const
{
    // The negated test also sends NaN to 0.
    if (!(fraction > 0.0))
        return 0.0;
    // Exactly 1 here, even if the spring itself is still slightly off at seconds_.
    if (fraction >= 1.0)
        return 1.0;
    return springProgress(spring_, fraction * seconds_);
}

void PropertyAnimator::setReversed(bool reversed)
{
    if (reversed_ == reversed)
        return;
    reversed_ = reversed;
    // Restarts from the current fraction: reversed at 0.3, the run back takes 0.3 of the duration.
    if (running_)
        run(1.0);
}

void PropertyAnimator::setFractionComplete(double fraction)
{
    if (!std::isfinite(fraction) || ended_)
        return;
    // A timer left running would overwrite the scrubbed fraction on its next tick.
    if (running_)
        pause();
    if (state_ == State::inactive)
        state_ = State::active;
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    apply();
}

void PropertyAnimator::start()
{
    if (ended_ || running_)
        return;
    state_ = State::active;
    run(1.0);
}

void PropertyAnimator::pause()
{
    if (ended_)
        return;
    state_ = State::active;
    running_ = false;
    stopTimer();
}

void PropertyAnimator::continueAnimation(double durationFactor)
{
    if (ended_)
        return;
    state_ = State::active;
    run(std::isfinite(durationFactor) ? std::max(durationFactor, 0.0) : 1.0);
}

void PropertyAnimator::stop()
{
    if (ended_)
        return;
    ended_ = true;
    stopTimer();
    running_ = false;
    state_ = State::inactive;
    deleteLater();
}

void PropertyAnimator::run(double durationFactor)
{
    stopTimer();
    const double target = reversed_ ? 0.0 : 1.0;
    // Only the remaining distance is timed: from 0.25 to 1 with 0.4 s, factor 0.5 and scale 1 it
    // takes 150 ms.
    const double milliseconds = std::abs(target - fraction_) * seconds_ * durationFactor * animationDurationScale() * 1000.0;
    // Runs under a millisecond finish here, so completions may already have run when start()
    // returns.
    if (!(milliseconds >= 1.0)) {
        fraction_ = target;
        apply();
        reachEnd();
        return;
    }
    running_ = true;
    auto* timer = new QVariantAnimation(this);
    timer->setStartValue(fraction_);
    timer->setEndValue(target);
    timer->setDuration(int(std::lround(milliseconds)));
    connect(timer, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fraction_ = value.toDouble();
        apply();
    });
    connect(timer, &QVariantAnimation::finished, this, [this, target] {
        fraction_ = target;
        apply();
        reachEnd();
    });
    timer_ = timer;
    timer->start(QAbstractAnimation::DeleteWhenStopped);
}

void PropertyAnimator::apply()
{
    if (body_)
        body_(valueAt(fraction_));
}

void PropertyAnimator::reachEnd()
{
    running_ = false;
    timer_ = nullptr;
    if (pausesOnCompletion_)
        return; // stays active where it ended
    finish(reversed_ ? Position::start : Position::end);
}

void PropertyAnimator::finish(Position position)
{
    ended_ = true;
    state_ = State::inactive;
    // Completions may drop the last holder of this animator or start another: taken out first.
    const std::vector<std::function<void(Position)>> completions = std::move(completions_);
    completions_.clear();
    for (const auto& completion : completions)
        if (completion)
            completion(position);
    deleteLater();
}

void PropertyAnimator::stopTimer()
{
    if (QVariantAnimation* timer = timer_.data()) {
        // Disconnected before stopping, so this timer can no longer move fraction_ or reach the
        // end; stop() also deletes it through DeleteWhenStopped.
        timer_ = nullptr;
        timer->disconnect(this);
        timer->stop();
    }
}

} // namespace VeskKit
