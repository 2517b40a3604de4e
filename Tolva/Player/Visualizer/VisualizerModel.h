#pragma once

#include <QColor>
#include <QPointF>

#include <array>
#include <optional>
#include <vector>

namespace Tolva {

// The visualiser's per-frame state: which of its five presets runs (30 s each), whether the music is
// quiet (the line collapses after half a second under 0.02), the beats (at least 0.3 s apart, well
// above the running average) that nudge the hue, and the line's colour. Pure: fed the frame's length
// and the music's amplitude.
class VisualizerModel {
public:
    enum class Path { lissajous, scope, circle, spiral };
    struct Preset {
        Path path;
        double flowSpeed;
        double rotationSpeed;
        double warpBend;
        QPointF drift;
        std::array<double, 3> retention; // of red, green and blue per second
        double glowRadius;
        double hueRate;
    };
    static const std::array<Preset, 5>& presets();

    void step(double dt, float amplitude);
    int presetIndex() const { return presetIndex_; }
    const Preset& preset() const { return presets()[static_cast<std::size_t>(presetIndex_)]; }
    double collapse() const { return collapse_; }
    int beatCount() const { return beatCount_; }
    double rotationSign() const { return rotationSign_; }
    double zoomPulse() const { return zoomPulse_; }
    QColor color() const;

    // How the trail moves and fades over one frame of dt seconds, and how the line is drawn into it.
    struct Uniforms {
        std::array<float, 4> lineColor{0.2f, 1.0f, 0.4f, 1.0f};
        std::array<float, 4> trailDecay{0.94f, 0.94f, 0.94f, 1.0f}; // of each colour, this frame
        QPointF drift;
        double zoom = 1;
        double rotation = 0; // radians
        double warp = 0;
        double glowRadius = 2;
        double collapse = 0; // 0 normal, 1 the line flattened
    };
    Uniforms uniforms(double dt) const;

    struct Vertex {
        QPointF position; // −1…1 on both axes
        double brightness;
    };
    // The samples (clamped to −1…1) bent into the path; fewer than two give none.
    static std::vector<Vertex> vertices(Path path, const float* left, const float* right, int count);

private:
    int presetIndex_ = 0;
    double presetElapsed_ = 0;
    double elapsed_ = 0;
    std::optional<double> quietSince_;
    double targetCollapse_ = 0;
    double collapse_ = 0;
    double average_ = 0;
    double sinceBeat_ = 1.0;
    int beatCount_ = 0;
    double rotationSign_ = 1.0;
    double zoomPulse_ = 0;
    double hueOffset_ = 0;
};

} // namespace Tolva
