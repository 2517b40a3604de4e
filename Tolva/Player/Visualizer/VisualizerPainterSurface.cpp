/*
 * Keeps the visualiser's picture as a feedback loop between two square images: each frame redraws
 * the old trail, moved and faded, into the second image, adds the new line and swaps the two.
 * Painting only stretches the current trail over the widget, so a repaint does not advance the
 * picture. Clearing touches just the current image, because a frame blackens the other before
 * drawing.
 */
#include "Tolva/Player/Visualizer/VisualizerPainterSurface.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace Tolva {

VisualizerPainterSurface::VisualizerPainterSurface(QWidget* parent)
    : QWidget(parent), trail_(trailSide, trailSide, QImage::Format_RGB32), next_(trail_.size(), trail_.format())
{
    setObjectName(QStringLiteral("visualizerPainterSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    trail_.fill(Qt::black);
}

void VisualizerPainterSurface::clearTrail()
{
    trail_.fill(Qt::black);
    update();
}

void VisualizerPainterSurface::drawFrame(const VisualizerModel::Uniforms& u, const std::vector<VisualizerModel::Vertex>& line)
{
    constexpr double half = trailSide / 2.0;
    next_.fill(Qt::black);
    {
        // The old trail drifts, turns and shrinks about the centre, then fades per colour.
        QPainter painter(&next_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The last translate applies first: the centre goes to the origin, is scaled and turned,
        // then put back with the drift. Drift y and the angle are negated because image rows run
        // downwards; a drift x of 0.01 moves the trail 2.56 pixels.
        painter.translate(half + u.drift.x() * half, half - u.drift.y() * half);
        painter.rotate(-u.rotation * 180.0 / M_PI);
        painter.scale(u.zoom, u.zoom);
        painter.translate(-half, -half);
        painter.drawImage(0, 0, trail_);
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        const auto keep = [](float share) { return int(std::lround(255 * std::clamp(share, 0.0f, 1.0f))); };
        // Multiply scales what is already there: a share of 0.94 becomes 240 of 255.
        painter.fillRect(next_.rect(), QColor(keep(u.trailDecay[0]), keep(u.trailDecay[1]), keep(u.trailDecay[2])));
    }
    if (line.size() > 1) {
        QPainter painter(&next_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        const double scale = half * 0.9;
        const double flatten = 1 - std::clamp(u.collapse, 0.0, 1.0);
        const auto place = [&](const QPointF& p) { return QPointF(half + p.x() * scale, half - p.y() * scale * flatten); };
        // Segments in four bands of brightness, one path each, so a frame strokes four paths.
        std::array<QPainterPath, 4> bands;
        for (std::size_t i = 1; i < line.size(); ++i) {
            // Brightness 0.6 gives 2.4, so band 2; 1.0 gives 4, held to the last band, 3.
            auto& band = bands[std::min<std::size_t>(3, std::size_t(std::max(0.0, line[i].brightness) * 4))];
            band.moveTo(place(line[i - 1].position));
            band.lineTo(place(line[i].position));
        }
        QColor color = QColor::fromRgbF(u.lineColor[0], u.lineColor[1], u.lineColor[2]);
        for (std::size_t b = 0; b < bands.size(); ++b) {
            color.setAlphaF(float(0.2 + 0.8 * double(b) / 3.0));
            painter.strokePath(bands[b], QPen(color, std::max(1.0, u.glowRadius * 0.8)));
        }
    }
    // Both painters have ended with their blocks by now, so neither is still drawing on an image
    // being swapped.
    std::swap(trail_, next_);
    update();
}

void VisualizerPainterSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    // The longer side sets the square, so an 800×600 widget starts it at y −100 and crops top and
    // bottom.
    const double side = std::max(width(), height());
    painter.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), trail_);
}

} // namespace Tolva
