/*
 * Turns loudness and time into the visualiser's motion, colour and line. step() moves the shared
 * state on by one frame: collapse, beats, preset and clock. color() and uniforms() only read that
 * state, so step() comes first in a frame, while vertices() depends on its arguments alone.
 */
#include "Tolva/Player/Visualizer/VisualizerModel.h"

#include <algorithm>
#include <cmath>

namespace Tolva {

const std::array<VisualizerModel::Preset, 5>& VisualizerModel::presets()
{
    static const std::array<Preset, 5> table{{
        {Path::lissajous, 0.3, 0, 0.5, {0, 0}, {0.03, 0.02, 0.05}, 2.0, 0.01},
        {Path::scope, 0.8, 0.06, 2.2, {0, 0}, {0.12, 0.06, 0.16}, 2.5, 0.02},
        {Path::circle, 1.1, 0.45, 0.9, {0, 0}, {0.15, 0.08, 0.18}, 2.5, 0.04},
        {Path::spiral, 0.45, -0.7, 1.2, {0, 0}, {0.08, 0.11, 0.05}, 2.0, 0.03},
        {Path::lissajous, 0.15, 0.18, -0.5, {0, 0.06}, {0.10, 0.12, 0.14}, 3.0, 0.02},
    }};
    return table;
}

void VisualizerModel::step(double dt, float amplitude)
{
    // Written as a negation so that NaN is refused along with zero and negative times.
    if (!(dt > 0) || !std::isfinite(dt))
        return;
    const double a = std::isfinite(amplitude) ? amplitude : 0.0;
    // Quiet for more than half a second: the line collapses, and comes back with the music.
    if (a < 0.02) {
        if (!quietSince_)
            quietSince_ = elapsed_;
        else if (elapsed_ - *quietSince_ > 0.5)
            targetCollapse_ = 1;
    } else {
        quietSince_.reset();
        targetCollapse_ = 0;
    }
    const double d = targetCollapse_ - collapse_;
    // Closes a share of the gap that grows with dt: at 0.1 s the collapse goes from 0 to 0.2, then
    // 0.36. The cap at 1 prevents overshoot after a long frame, and a gap of 0.001 or less snaps
    // to the target.
    collapse_ = std::abs(d) > 0.001 ? collapse_ + std::min(2.0 * dt, 1.0) * d : targetCollapse_;

    sinceBeat_ += dt;
    average_ += std::min(2 * dt, 1.0) * (a - average_);
    // A beat's pulse fades from 1 to 0 in a fifth of a second.
    zoomPulse_ = std::max(zoomPulse_ - 5 * dt, 0.0);
    // A beat has to be half as loud again as the running average: 0.3 for an average of 0.2. The
    // 0.06 floor keeps faint noise from counting, and beats are more than 0.3 s apart.
    if (sinceBeat_ > 0.3 && a > std::max(1.5 * average_, 0.06)) {
        sinceBeat_ = 0;
        ++beatCount_;
        zoomPulse_ = 1;
        hueOffset_ += 0.07;
        if (beatCount_ % 8 == 0)
            rotationSign_ = -rotationSign_;
    }
    presetElapsed_ += dt;
    if (presetElapsed_ >= 30) {
        presetElapsed_ = 0;
        // Wraps from the last preset to the first.
        presetIndex_ = (presetIndex_ + 1) % static_cast<int>(presets().size());
    }
    elapsed_ += dt;
}

QColor VisualizerModel::color() const
{
    double hue = std::fmod(preset().hueRate * elapsed_ + 0.38 + hueOffset_, 1.0);
    // fmod keeps the sign of its input, and fromHsvF needs a hue from 0 to 1.
    if (hue < 0)
        hue += 1;
    return QColor::fromHsvF(static_cast<float>(hue), 0.92f, 1.0f);
}

VisualizerModel::Uniforms VisualizerModel::uniforms(double dt) const
{
    // A bad time counts as zero: the decay factors become 1 and the timed motion stops.
    dt = std::isfinite(dt) && dt > 0 ? dt : 0.0;
    const Preset& p = preset();
    Uniforms u;
    const QColor line = color();
    u.lineColor = {float(line.redF()), float(line.greenF()), float(line.blueF()), 1.0f};
    // Raised to the frame's length, so the share kept per second holds at any frame rate.
    for (std::size_t c = 0; c < 3; ++c)
        u.trailDecay[c] = float(std::pow(p.retention[c], dt));
    u.trailDecay[3] = 1.0f;
    u.drift = p.drift * dt;
    u.zoom = 1 - p.flowSpeed * dt - 0.012 * zoomPulse_;
    u.rotation = p.rotationSpeed * rotationSign_ * dt;
    u.warp = p.warpBend * dt;
    u.glowRadius = p.glowRadius;
    u.collapse = collapse_;
    return u;
}

std::vector<VisualizerModel::Vertex> VisualizerModel::vertices(Path path, const float* left, const float* right, int count)
{
    std::vector<Vertex> result;
    // Two points are the least that work: t divides by count - 1, and the end reads result[1].
    // Both channels must hold count samples.
    if (count < 2)
        return result;
    result.reserve(static_cast<std::size_t>(count));
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < count; ++i) {
        const double l = std::isfinite(left[i]) ? std::clamp(double(left[i]), -1.0, 1.0) : 0.0;
        const double r = std::isfinite(right[i]) ? std::clamp(double(right[i]), -1.0, 1.0) : 0.0;
        const double m = (l + r) / 2;
        const double t = double(i) / (count - 1);
        QPointF at;
        switch (path) {
        case Path::lissajous:
            at = {l, r};
            break;
        case Path::scope:
            at = {1.8 * t - 0.9, 0.8 * m};
            break;
        case Path::circle: {
            // The radius stays between 0.2 and 0.9, since m lies between -1 and 1.
            const double radius = 0.55 + 0.35 * m;
            at = {radius * std::cos(2 * pi * t), radius * std::sin(2 * pi * t)};
            break;
        }
        case Path::spiral: {
            const double radius = 0.15 + 0.65 * t + 0.18 * m;
            at = {radius * std::cos(4 * pi * t), radius * std::sin(4 * pi * t)};
            break;
        }
        }
        // Fast strokes are dim, slow ones bright.
        double brightness = 1;
        if (!result.empty()) {
            const QPointF step = at - result.back().position;
            // A step of 0.1 gives 1 / 2.4, about 0.42.
            brightness = 1 / (1 + 14 * std::hypot(step.x(), step.y()));
        }
        result.push_back({at, brightness});
    }
    // The first point has no step before it, so it takes the second's brightness.
    result.front().brightness = result[1].brightness;
    return result;
}

} // namespace Tolva
