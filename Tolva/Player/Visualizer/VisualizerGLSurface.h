#pragma once

#include "Tolva/Player/Visualizer/VisualizerSurface.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>

namespace Tolva {

class VisualizerRenderer;

// The visualiser drawn with OpenGL through its renderer. A context that cannot run the renderer is
// reported once through `failed`, later on the main queue, so its owner can draw with QPainter instead.
// GUI thread only.
class VisualizerGLSurface : public QOpenGLWidget, public VisualizerSurface {
    Q_OBJECT
public:
    VisualizerGLSurface(std::function<void()> failed, QWidget* parent = nullptr);
    ~VisualizerGLSurface() override;

    QWidget* widget() override { return this; }
    void drawFrame(const VisualizerModel::Uniforms& uniforms, const std::vector<VisualizerModel::Vertex>& line) override;
    void clearTrail() override;

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void releaseRenderer();
    void fail();

    std::function<void()> failed_;
    std::unique_ptr<VisualizerRenderer> renderer_;
    VisualizerModel::Uniforms uniforms_;
    std::vector<VisualizerModel::Vertex> line_; // the frame waiting for the next paint
    bool framePending_ = false;
    bool clearPending_ = false;
};

} // namespace Tolva
