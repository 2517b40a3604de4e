/*
 * Draws the visualiser in OpenGL by feeding each frame into the next: one framebuffer holds the
 * latest trail, the other receives it moved and faded with the line added, then they change roles.
 * A renderer comes from make(), needs a size before it has anything to draw on, and per frame
 * takes uniforms and a line, advances, and is composited. The line and uniforms persist, so
 * advancing without new ones draws the same line again. Attribute locations fixed at link time tie
 * the shaders to the buffer layouts.
 */
#include "Tolva/Player/Visualizer/VisualizerRenderer.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>

namespace Tolva {

// The position moves on before use, so the buffers go 1, 2, 0, 1. A line too short to draw leaves
// the position alone; one of 3000 vertices keeps its first 2048.
void VisualizerLineRing::take(int vertices)
{
    if (vertices < 2) {
        vertexCount = 0;
        return;
    }
    buffer = (buffer + 1) % bufferCount;
    vertexCount = std::min(vertices, maximumVertices);
}

namespace {

// GLSL without a version line: 1.10 on desktop contexts, ES 1.00 on OpenGL ES.
const char* const coverVertexShader = R"(
attribute vec2 corner;
varying vec2 uv;
void main() {
    uv = corner * 0.5 + 0.5;
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// The old trail sampled where this pixel came from: drifted, turned, zoomed and bent about the centre,
// in square units so a turn stays round; then faded per colour, a step at least, so it reaches black.
const char* const decayFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D trail;
uniform vec4 trailDecay;
uniform vec2 drift;
uniform float zoom;
uniform float rotation;
uniform float warp;
uniform vec2 aspect;
varying vec2 uv;
void main() {
    vec2 p = (uv * 2.0 - 1.0) * aspect - drift;
    float c = cos(rotation);
    float s = sin(rotation);
    p = vec2(c * p.x + s * p.y, -s * p.x + c * p.y) / zoom;
    p *= 1.0 - warp * 0.25 * dot(p, p);
    vec2 from = (p / aspect) * 0.5 + 0.5;
    vec4 old = texture2D(trail, from);
    if (from.x < 0.0 || from.y < 0.0 || from.x > 1.0 || from.y > 1.0)
        old = vec4(0.0);
    gl_FragColor = vec4(max(old.rgb * trailDecay.rgb - vec3(1.0 / 255.0), 0.0), 1.0);
}
)";

// Samples in −1…1 placed square within the target; the collapse flattens the line onto the middle.
const char* const lineVertexShader = R"(
attribute vec2 position;
attribute float brightness;
uniform vec2 fit;
uniform float collapse;
varying float shade;
void main() {
    shade = brightness;
    gl_Position = vec4(position.x * fit.x, position.y * (1.0 - collapse) * fit.y, 0.0, 1.0);
}
)";

// Brightness scales the colour instead of the alpha, because the line is blended with GL_ONE,
// GL_ONE, where alpha has no part in the colour.
const char* const lineFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform vec4 lineColor;
uniform float glow;
varying float shade;
void main() {
    gl_FragColor = vec4(lineColor.rgb * shade * glow, 1.0);
}
)";

const char* const compositeFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D trail;
varying vec2 uv;
void main() {
    gl_FragColor = vec4(texture2D(trail, uv).rgb, 1.0);
}
)";

// Compiles and links one program, or gives null. Attributes get locations in list order from 0,
// and must be bound before link() to take effect; drawCover() and advance() address them by those
// numbers, so reordering a list breaks the drawing.
std::unique_ptr<QOpenGLShaderProgram> visualizerProgram(const char* vertex, const char* fragment, std::initializer_list<const char*> attributes)
{
    auto made = std::make_unique<QOpenGLShaderProgram>();
    if (!made->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) || !made->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment))
        return nullptr;
    int location = 0;
    for (const char* name : attributes)
        made->bindAttributeLocation(name, location++);
    if (!made->link()) {
        qCWarning(Log::ui) << "visualiser shaders do not link:" << made->log();
        return nullptr;
    }
    return made;
}

constexpr int visualizerFloatsPerVertex = 4; // x, y, brightness and a pad: 16 bytes

} // namespace

VisualizerRenderer::VisualizerRenderer() = default;

VisualizerRenderer::~VisualizerRenderer()
{
    for (auto& buffer : lines_)
        buffer.destroy();
    cover_.destroy();
}

// Without a current context the result is null and error stays untouched; only a failed build()
// fills it. The OpenGL functions must be initialised before build() calls them.
std::unique_ptr<VisualizerRenderer> VisualizerRenderer::make(Error* error)
{
    if (!QOpenGLContext::currentContext())
        return nullptr;
    std::unique_ptr<VisualizerRenderer> renderer(new VisualizerRenderer);
    renderer->initializeOpenGLFunctions();
    const std::optional<Error> failure = renderer->build();
    if (!failure)
        return renderer;
    if (error)
        *error = *failure;
    return nullptr;
}

std::optional<VisualizerRenderer::Error> VisualizerRenderer::build()
{
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
        return Error::framebuffers;
    decay_ = visualizerProgram(coverVertexShader, decayFragmentShader, {"corner"});
    line_ = visualizerProgram(lineVertexShader, lineFragmentShader, {"position", "brightness"});
    composite_ = visualizerProgram(coverVertexShader, compositeFragmentShader, {"corner"});
    if (!decay_ || !line_ || !composite_)
        return Error::shaders;
    // One triangle covers the target.
    const float corners[] = {-1, -1, 3, -1, -1, 3};
    if (!cover_.create())
        return Error::buffers;
    cover_.bind();
    cover_.allocate(corners, sizeof corners);
    for (auto& buffer : lines_) {
        buffer = QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
        buffer.setUsagePattern(QOpenGLBuffer::DynamicDraw);
        if (!buffer.create())
            return Error::buffers;
        buffer.bind();
        // Room for the longest line is set aside once, 2048 × 16 = 32768 bytes, so uploadLine()
        // only overwrites the start of it.
        buffer.allocate(VisualizerLineRing::maximumVertices * visualizerFloatsPerVertex * int(sizeof(float)));
    }
    QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);
    packed_.reserve(std::size_t(VisualizerLineRing::maximumVertices * visualizerFloatsPerVertex));
    // Wide lines where the context draws them: the glow of the line.
    GLfloat widths[2] = {1, 1};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, widths);
    // The upper end of the range is the widest line the context draws; it caps both strokes in
    // advance().
    lineWidth_ = std::max(1.0f, widths[1]);
    const QByteArray renderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    if (renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("Software"))
        trailScale_ = 0.5;
    return std::nullopt;
}

// Makes both trails before replacing either, so a failure keeps the old pair and size_, and the
// next call with the same size tries again. False means nothing changed: an empty size, the
// current size or a failure.
bool VisualizerRenderer::setDrawableSize(QSize pixels)
{
    if (pixels.width() <= 0 || pixels.height() <= 0 || pixels == size_)
        return false;
    // A side of 1 at scale 0.5 would round down to 0, hence the floor of 1.
    const QSize trailSize(std::max(1, int(pixels.width() * trailScale_)), std::max(1, int(pixels.height() * trailScale_)));
    std::array<std::unique_ptr<QOpenGLFramebufferObject>, 2> made;
    for (auto& trail : made) {
        trail = std::make_unique<QOpenGLFramebufferObject>(trailSize, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
        if (!trail->isValid()) {
            qCWarning(Log::ui) << "visualiser trail of" << pixels << "cannot be made";
            return false;
        }
        glBindTexture(GL_TEXTURE_2D, trail->texture());
        // A moved trail is sampled between pixels, so linear filtering keeps it smooth; clamping
        // stops the opposite edge bleeding in.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    trails_ = std::move(made);
    size_ = pixels;
    trailSize_ = trailSize;
    current_ = 0;
    // A new framebuffer's contents are undefined, and the first advance() would read them.
    clearTrails();
    return true;
}

void VisualizerRenderer::clearTrails()
{
    for (auto& trail : trails_) {
        if (!trail)
            continue;
        trail->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        trail->release();
    }
}

// Packs the line as four floats a vertex and writes it into the ring's next buffer. The limit is
// ring_.vertexCount, not line.size(), since a long line is cut short; at 0, advance() skips the
// line and only moves and fades the trail.
void VisualizerRenderer::uploadLine(const std::vector<VisualizerModel::Vertex>& line)
{
    ring_.take(int(line.size()));
    if (ring_.vertexCount == 0)
        return;
    packed_.clear();
    for (int i = 0; i < ring_.vertexCount; ++i) {
        const auto& vertex = line[std::size_t(i)];
        packed_.insert(packed_.end(), {float(vertex.position.x()), float(vertex.position.y()), float(vertex.brightness), 0.0f});
    }
    QOpenGLBuffer& buffer = lines_[std::size_t(ring_.buffer)];
    buffer.bind();
    buffer.write(0, packed_.data(), int(packed_.size() * sizeof(float)));
    buffer.release();
}

// The caller binds the program first. The triangle's corners at −1 and 3 reach beyond the target;
// clipping leaves exactly the square, where uv runs from 0 to 1.
void VisualizerRenderer::drawCover(QOpenGLShaderProgram& program)
{
    cover_.bind();
    program.enableAttributeArray(0);
    program.setAttributeBuffer(0, GL_FLOAT, 0, 2);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    program.disableAttributeArray(0);
    cover_.release();
}

void VisualizerRenderer::advance()
{
    if (!hasTrails())
        return;
    QOpenGLFramebufferObject& previous = *trails_[std::size_t(current_)];
    QOpenGLFramebufferObject& next = *trails_[std::size_t(1 - current_)];
    // The shorter side counts as 1: a 1920×1080 trail gives an aspect of about (1.78, 1).
    const double side = std::min(trailSize_.width(), trailSize_.height());
    const QVector2D aspect(float(trailSize_.width() / side), float(trailSize_.height() / side));
    const auto& u = uniforms_;

    next.bind();
    glViewport(0, 0, trailSize_.width(), trailSize_.height());
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    decay_->bind();
    glActiveTexture(GL_TEXTURE0);
    // A texture must not be read while it is being drawn into, which is why there are two trails.
    glBindTexture(GL_TEXTURE_2D, previous.texture());
    decay_->setUniformValue("trail", 0);
    decay_->setUniformValue("trailDecay", QVector4D(u.trailDecay[0], u.trailDecay[1], u.trailDecay[2], u.trailDecay[3]));
    decay_->setUniformValue("drift", QVector2D(u.drift));
    // The shader divides by zoom, so it must stay above 0.
    decay_->setUniformValue("zoom", float(std::max(u.zoom, 0.01)));
    decay_->setUniformValue("rotation", float(u.rotation));
    decay_->setUniformValue("warp", float(u.warp));
    decay_->setUniformValue("aspect", aspect);
    drawCover(*decay_);

    if (ring_.vertexCount > 1) {
        // Added to the trail.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        line_->bind();
        // With an aspect of (1.78, 1) the fit is about (0.51, 0.9), so a circle stays round and
        // keeps a small margin.
        line_->setUniformValue("fit", QVector2D(0.9f / aspect.x(), 0.9f / aspect.y()));
        line_->setUniformValue("collapse", float(std::clamp(u.collapse, 0.0, 1.0)));
        line_->setUniformValue("lineColor", QVector4D(u.lineColor[0], u.lineColor[1], u.lineColor[2], u.lineColor[3]));
        QOpenGLBuffer& buffer = lines_[std::size_t(ring_.buffer)];
        buffer.bind();
        line_->enableAttributeArray(0);
        line_->enableAttributeArray(1);
        const int stride = visualizerFloatsPerVertex * int(sizeof(float));
        line_->setAttributeBuffer(0, GL_FLOAT, 0, 2, stride);
        line_->setAttributeBuffer(1, GL_FLOAT, 2 * sizeof(float), 1, stride);
        // A wide faint stroke for the glow, then the bright core.
        const float pixelsPerPoint = float(side) / 540.0f;
        // With a shorter side of 1080 a point is 2 pixels, so a glow radius of 2 asks for 8
        // pixels, or the context's limit if that is lower.
        glLineWidth(std::clamp(float(u.glowRadius) * 2.0f * pixelsPerPoint, 1.0f, lineWidth_));
        line_->setUniformValue("glow", 0.25f);
        glDrawArrays(GL_LINE_STRIP, 0, ring_.vertexCount);
        glLineWidth(std::clamp(pixelsPerPoint, 1.0f, lineWidth_));
        // The strokes add up along the core: 0.25 + 0.8 = 1.05 of the colour at full brightness,
        // which RGBA8 cuts off at 1.
        line_->setUniformValue("glow", 0.8f);
        glDrawArrays(GL_LINE_STRIP, 0, ring_.vertexCount);
        line_->disableAttributeArray(0);
        line_->disableAttributeArray(1);
        buffer.release();
        glDisable(GL_BLEND);
        glLineWidth(1);
    }
    next.release();
    current_ = 1 - current_;
}

void VisualizerRenderer::composite(GLuint target)
{
    // The target is cleared before the check, so without trails it shows black.
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!hasTrails())
        return;
    // advance() leaves the viewport at the trail's size; the target needs the drawable's, to which
    // a half-size trail is stretched.
    glViewport(0, 0, size_.width(), size_.height());
    glDisable(GL_BLEND);
    composite_->bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, trails_[std::size_t(current_)]->texture());
    composite_->setUniformValue("trail", 0);
    drawCover(*composite_);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace Tolva
