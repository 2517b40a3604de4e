#include "Tolva/Player/Visualizer/VisualizerBackend.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

namespace Tolva::VisualizerBackend {

Kind choose(const Probe& probe)
{
    return probe.context && probe.framebufferObjects && !probe.forcedPainter ? Kind::openGL : Kind::painter;
}

namespace {

Probe askPlatform()
{
    Probe found;
    // Slow software renderers make a visualiser that eats the processor; the user may turn OpenGL off.
    found.forcedPainter = qgetenv("TOLVA_VISUALIZER") == "painter";
    if (found.forcedPainter)
        return found;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return found;
    found.context = true;
    found.framebufferObjects = QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
    context.doneCurrent();
    return found;
}

} // namespace

const Probe& probe()
{
    TOLVA_ASSERT_MAIN_THREAD(); // a context is made on the GUI thread only
    static const Probe found = askPlatform();
    return found;
}

} // namespace Tolva::VisualizerBackend
