#pragma once

#include "Tolva/Player/Visualizer/VisualizerModel.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QSize>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

namespace Tolva {

// Which of the three line buffers the next line goes to and how many of its vertices are kept: the
// buffers are used in turn, so the one the GPU may still read is never the one written. Pure.
struct VisualizerLineRing {
    static constexpr int bufferCount = 3;
    static constexpr int maximumVertices = 2048;
    int buffer = 0;
    int vertexCount = 0;
    // Takes a line of that many vertices (at most the maximum); fewer than two leave no line.
    void take(int vertices);
};

// The visualiser's OpenGL side: two trail images used in turn, three line buffers and three passes (the
// old trail moved and faded into the new one, the line added on top, the new trail onto the screen).
// The trails are RGBA8, which every context can render to; each fade takes at least one step off every
// pixel so a slow fade still reaches black. On a software renderer the trails have half the target's
// resolution (a soft picture, a quarter of the work). Every call needs its context current. GUI thread only.
class VisualizerRenderer : protected QOpenGLFunctions {
public:
    enum class Error { shaders, framebuffers, buffers };
    // Built in the current context; none, with the reason, when that context cannot run it.
    static std::unique_ptr<VisualizerRenderer> make(Error* error = nullptr);
    ~VisualizerRenderer();
    VisualizerRenderer(const VisualizerRenderer&) = delete;
    VisualizerRenderer& operator=(const VisualizerRenderer&) = delete;

    // Pixels of the target; new trails start on every change to a size with both sides above 0.
    bool setDrawableSize(QSize pixels);
    QSize drawableSize() const { return size_; }
    QSize trailSize() const { return trailSize_; }
    bool hasTrails() const { return trails_[0] != nullptr; }
    void uploadLine(const std::vector<VisualizerModel::Vertex>& line);
    const VisualizerLineRing& lineRing() const { return ring_; }
    void setUniforms(const VisualizerModel::Uniforms& uniforms) { uniforms_ = uniforms; }
    void clearTrails();
    // Moves the trail on by one frame with the latest line and uniforms.
    void advance();
    // Shows the latest trail in the target framebuffer, which stays bound.
    void composite(GLuint target);

private:
    VisualizerRenderer();
    std::optional<Error> build();
    void drawCover(QOpenGLShaderProgram& program);

    std::unique_ptr<QOpenGLShaderProgram> decay_;
    std::unique_ptr<QOpenGLShaderProgram> line_;
    std::unique_ptr<QOpenGLShaderProgram> composite_;
    QOpenGLBuffer cover_{QOpenGLBuffer::VertexBuffer};
    std::array<QOpenGLBuffer, VisualizerLineRing::bufferCount> lines_;
    std::array<std::unique_ptr<QOpenGLFramebufferObject>, 2> trails_;
    int current_ = 0; // the trail holding the latest frame
    VisualizerLineRing ring_;
    VisualizerModel::Uniforms uniforms_;
    std::vector<float> packed_;
    QSize size_;
    QSize trailSize_;
    double trailScale_ = 1;
    float lineWidth_ = 1;
};

} // namespace Tolva
