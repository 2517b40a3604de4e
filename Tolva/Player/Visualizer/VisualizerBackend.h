#pragma once

namespace Tolva::VisualizerBackend {

// What the machine offers for drawing the visualiser.
struct Probe {
    bool context = false;            // an OpenGL context can be made and made current
    bool framebufferObjects = false; // it renders into textures
    bool forcedPainter = false;      // TOLVA_VISUALIZER=painter
};
enum class Kind { openGL, painter };

// OpenGL where a context renders into textures, else QPainter.
Kind choose(const Probe& probe);
// Asks the platform once per process; GUI thread only.
const Probe& probe();

} // namespace Tolva::VisualizerBackend
