/*
 * Keeps the latest frame handed to it and draws it through the renderer when Qt next paints.
 * drawFrame and clearTrail only store data, set a flag and ask for an update; the GL work waits
 * for paintGL, where the context is current. The renderer lives and dies with the context.
 */
#include "Tolva/Player/Visualizer/VisualizerGLSurface.h"

#include "Tolva/Player/Visualizer/VisualizerRenderer.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QOpenGLContext>
#include <QPointer>

namespace Tolva {

VisualizerGLSurface::VisualizerGLSurface(std::function<void()> failed, QWidget* parent)
    : QOpenGLWidget(parent), failed_(std::move(failed))
{
    setObjectName(QStringLiteral("visualizerGLSurface"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    line_.reserve(2048);
}

// Has to happen here, while the base widget still has its context.
VisualizerGLSurface::~VisualizerGLSurface()
{
    releaseRenderer();
}

void VisualizerGLSurface::releaseRenderer()
{
    if (!renderer_)
        return;
    // Its buffers and trails belong to the context, which must be current to free them.
    makeCurrent();
    renderer_.reset();
    doneCurrent();
}

void VisualizerGLSurface::drawFrame(const VisualizerModel::Uniforms& uniforms, const std::vector<VisualizerModel::Vertex>& line)
{
    uniforms_ = uniforms;
    line_.assign(line.begin(), line.end());
    // Several frames before one paint leave just the last, and the trail advances once.
    framePending_ = true;
    update();
}

void VisualizerGLSurface::clearTrail()
{
    clearPending_ = true;
    update();
}

void VisualizerGLSurface::initializeGL()
{
    VisualizerRenderer::Error error{};
    renderer_ = VisualizerRenderer::make(&error);
    if (!renderer_) {
        qCWarning(Log::ui) << "the visualiser cannot draw with OpenGL here (" << int(error) << "); drawing without it";
        fail();
        return;
    }
    // A context that goes (the widget moved to another window) takes the renderer's resources with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VisualizerGLSurface::releaseRenderer, Qt::UniqueConnection);
}

void VisualizerGLSurface::fail()
{
    if (!failed_)
        return;
    // The widget may be deleted before the main queue gets to the call.
    QPointer<VisualizerGLSurface> self(this);
    VeskKitCore::onMainQueue([self] {
        if (self && self->failed_)
            std::exchange(self->failed_, nullptr)();
    });
}

void VisualizerGLSurface::resizeGL(int, int)
{
    if (renderer_)
        renderer_->setDrawableSize(size() * devicePixelRatio());
}

void VisualizerGLSurface::paintGL()
{
    if (!renderer_) {
        QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
        QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // The pixel ratio can change while the widget's size stays the same: 300 by 200 becomes 600 by
    // 400 at ratio 2.
    if (renderer_->drawableSize() != size() * devicePixelRatio())
        renderer_->setDrawableSize(size() * devicePixelRatio());
    // Cleared before the new frame is drawn, so that frame is kept.
    if (std::exchange(clearPending_, false))
        renderer_->clearTrails();
    // A repaint without a new frame shows the trail as it is.
    if (std::exchange(framePending_, false)) {
        renderer_->uploadLine(line_);
        renderer_->setUniforms(uniforms_);
        renderer_->advance();
    }
    renderer_->composite(defaultFramebufferObject());
}

} // namespace Tolva
