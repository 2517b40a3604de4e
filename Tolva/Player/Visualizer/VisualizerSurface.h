#pragma once

#include "Tolva/Player/Visualizer/VisualizerModel.h"

#include <vector>

class QWidget;

namespace Tolva {

// Where the visualiser draws: a trail that each frame moves and fades as the uniforms say, with the new
// line added on top. Drawn with OpenGL where a context can be made, else with QPainter. GUI thread only.
class VisualizerSurface {
public:
    virtual ~VisualizerSurface() = default;
    virtual QWidget* widget() = 0;
    virtual void drawFrame(const VisualizerModel::Uniforms& uniforms, const std::vector<VisualizerModel::Vertex>& line) = 0;
    // Starts the trail again from black.
    virtual void clearTrail() = 0;
};

} // namespace Tolva
