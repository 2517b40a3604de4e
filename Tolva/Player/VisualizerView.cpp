/*
 * Draws the visualiser in the widget itself: each tick builds a new square image from the old
 * trail, shrunk, turned and faded, adds the current line and makes that image the trail. Ticks are
 * wanted only while the view is active and visible, and the model is stepped first so that the
 * trail and the line use the same preset. Painting just stretches the trail, so resizing or
 * repainting leaves the animation where it was.
 */
#include "Tolva/Player/VisualizerView.h"

#include "TolvaCore/Playback/Audio/AudioTap.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "VeskKitCore/Clock.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Tolva {

VisualizerView::VisualizerView(std::weak_ptr<HybridPlayer> player, QWidget* parent)
    : QWidget(parent), player_(player), frameTicks_(player, [this] { frame(); }), trail_(trailSide, trailSide, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("visualizer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    trail_.fill(Qt::black);
}

VisualizerView::~VisualizerView()
{
    if (auto p = player_.lock(); p && active_)
        p->setVisualizerActive(false);
}

void VisualizerView::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (auto p = player_.lock())
        p->setVisualizerActive(active);
    updateFollowing();
}

void VisualizerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateFollowing();
}

void VisualizerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateFollowing();
}

void VisualizerView::updateFollowing()
{
    // Forgetting the last time keeps a hidden spell from counting as one long frame.
    if (!frameTicks_.setWanted(active_ && isVisible()) && !frameTicks_.isWanted())
        lastFrame_.reset();
}

void VisualizerView::frame()
{
    auto p = player_.lock();
    if (!p || !active_)
        return;
    const auto now = VeskKitCore::Clock::current().monotonicNow();
    // The first frame assumes 1/60 s; later gaps are held between 1 and 100 ms, so a stall cannot
    // make the trail jump.
    const double dt = lastFrame_ ? std::clamp(std::chrono::duration<double>(now - *lastFrame_).count(), 0.001, 0.1) : 1.0 / 60.0;
    lastFrame_ = now;
    VisualizerTap& tap = p->engine().tap().visualizer();
    model_.step(dt, tap.level());
    const auto& preset = model_.preset();

    // The trail fades per colour, then zooms and turns about its centre.
    QImage next(trail_.size(), trail_.format());
    // A new QImage is not initialised, and the shrunk trail leaves its border uncovered.
    next.fill(Qt::black);
    {
        QPainter painter(&next);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Below 1 the trail shrinks: a flowSpeed of 0.3 over 0.1 s with a pulse of 1 gives 1 −
        // 0.03 − 0.012 = 0.958.
        const double zoom = 1 - preset.flowSpeed * dt - 0.012 * model_.zoomPulse();
        painter.translate(trailSide / 2.0, trailSide / 2.0);
        painter.rotate(preset.rotationSpeed * model_.rotationSign() * dt * 180.0 / M_PI);
        painter.scale(zoom, zoom);
        painter.translate(-trailSide / 2.0, -trailSide / 2.0);
        painter.drawImage(0, 0, trail_);
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        // Retention is per second, so it is raised to dt: 0.5 over 0.1 s keeps 0.933, or 238 of
        // 255. Successive frames multiply up, so apart from rounding the fade does not depend on
        // the frame rate.
        const auto keep = [dt](double perSecond) { return int(std::lround(255 * std::pow(perSecond, dt))); };
        painter.fillRect(next.rect(), QColor(keep(preset.retention[0]), keep(preset.retention[1]), keep(preset.retention[2])));
    }
    std::array<float, VisualizerTap::capacity> left{};
    std::array<float, VisualizerTap::capacity> right{};
    tap.copy(left, right);
    const int offset = VisualizerTap::capacity - samplesPerFrame;
    const auto vertices = VisualizerModel::vertices(preset.path, left.data() + offset, right.data() + offset, samplesPerFrame);
    if (!vertices.empty()) {
        QPainter painter(&next);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        // At collapse 0 a position of 1 lies 230.4 pixels from the centre; at 1 the whole line
        // falls onto it.
        const double scale = trailSide / 2.0 * 0.9 * (1 - model_.collapse());
        // Segments in four bands of brightness, one path each, so a frame strokes four paths.
        std::array<QPainterPath, 4> bands;
        const QPointF centre(trailSide / 2.0, trailSide / 2.0);
        for (std::size_t i = 1; i < vertices.size(); ++i) {
            // A segment takes its end vertex's brightness: 0.3 gives band 1, while 1.0 gives 4 and
            // is held to 3.
            auto& band = bands[std::min<std::size_t>(3, std::size_t(vertices[i].brightness * 4))];
            band.moveTo(centre + vertices[i - 1].position * scale);
            band.lineTo(centre + vertices[i].position * scale);
        }
        QColor color = model_.color();
        for (std::size_t b = 0; b < bands.size(); ++b) {
            // Alpha runs 0.2, 0.47, 0.73 and 1 from the dimmest band to the brightest.
            color.setAlphaF(0.2 + 0.8 * double(b) / 3.0);
            painter.strokePath(bands[b], QPen(color, 2.0));
        }
    }
    trail_ = std::move(next);
    update();
}

void VisualizerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    // The square takes the longer side and is centred, so the widget is filled without distortion
    // and the excess is cropped.
    const double side = std::max(width(), height());
    painter.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), trail_);
}

} // namespace Tolva
