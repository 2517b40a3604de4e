/*
 * Turns the player's latest audio into visualiser frames and hands them to a drawing surface
 * chosen at run time. Ticks are wanted only while the view is active and visible; each one steps
 * the model by the time passed, then draws its uniforms and line. The surface is a child widget
 * made late and replaced at most once, when OpenGL gives way to QPainter, so a reference from
 * surface() must not be held across that change.
 */
#include "Tolva/Player/Visualizer/VisualizerView.h"

#include "Tolva/Player/Visualizer/VisualizerGLSurface.h"
#include "Tolva/Player/Visualizer/VisualizerPainterSurface.h"

#include "TolvaCore/Playback/Audio/AudioTap.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "VeskKitCore/Clock.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace Tolva {

VisualizerView::VisualizerView(std::weak_ptr<HybridPlayer> player, QWidget* parent)
    : VisualizerView(std::move(player), VisualizerBackend::Kind::painter, parent)
{
    // The platform is asked (a context made and thrown away) only when the visualiser is first shown.
    probeWhenNeeded_ = true;
}

// The player pointer is copied for both members; moved into player_, it would reach frameTicks_
// empty.
VisualizerView::VisualizerView(std::weak_ptr<HybridPlayer> player, VisualizerBackend::Kind kind, QWidget* parent)
    : QWidget(parent), player_(player), frameTicks_(player, [this] { frame(); })
{
    setObjectName(QStringLiteral("visualizer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    kind_ = kind;
}

VisualizerView::~VisualizerView()
{
    // Only an active view has switched the player's visualiser on, so only that one switches it
    // off.
    if (auto p = player_.lock(); p && active_)
        p->setVisualizerActive(false);
}

void VisualizerView::makeSurface(VisualizerBackend::Kind kind)
{
    kind_ = kind;
    if (kind == VisualizerBackend::Kind::openGL) {
        QPointer<VisualizerView> self(this);
        surface_ = new VisualizerGLSurface(
            [self] {
                if (self)
                    self->useFallback();
            },
            this);
    } else {
        surface_ = new VisualizerPainterSurface(this);
    }
    surface_->widget()->setGeometry(rect());
    // A child made after its parent is shown stays hidden until it is shown itself.
    surface_->widget()->show();
}

void VisualizerView::ensureSurface()
{
    if (surface_)
        return;
    if (std::exchange(probeWhenNeeded_, false))
        kind_ = VisualizerBackend::choose(VisualizerBackend::probe());
    makeSurface(kind_);
}

VisualizerSurface& VisualizerView::surface()
{
    ensureSurface();
    return *surface_;
}

// Clearing the probe flag first keeps a later ensureSurface() from choosing OpenGL again. With the
// painter already chosen there is nothing to replace, so a repeated call does nothing more.
void VisualizerView::useFallback()
{
    probeWhenNeeded_ = false;
    if (kind_ == VisualizerBackend::Kind::painter)
        return;
    if (surface_) {
        // The old surface may be inside its own paint: it goes once control returns to the event loop.
        surface_->widget()->hide();
        surface_->widget()->deleteLater();
    }
    makeSurface(VisualizerBackend::Kind::painter);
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

void VisualizerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (surface_)
        surface_->widget()->setGeometry(rect());
}

void VisualizerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ensureSurface();
    updateFollowing();
}

void VisualizerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateFollowing();
}

void VisualizerView::updateFollowing()
{
    // Without a last time, the next frame() counts 1/60 s instead of the whole pause.
    if (!frameTicks_.setWanted(active_ && isVisible()) && !frameTicks_.isWanted())
        lastFrame_.reset();
}

void VisualizerView::frame()
{
    auto p = player_.lock();
    if (!p || !active_)
        return;
    const auto now = VeskKitCore::Clock::current().monotonicNow();
    // A stall of 2 s counts as 0.1 s, so the picture does not leap; two ticks at the same instant
    // still count 0.001 s.
    const double dt = lastFrame_ ? std::clamp(std::chrono::duration<double>(now - *lastFrame_).count(), 0.001, 0.1) : 1.0 / 60.0;
    lastFrame_ = now;
    ensureSurface();
    VisualizerTap& tap = p->engine().tap().visualizer();
    model_.step(dt, tap.level());
    std::array<float, VisualizerTap::capacity> left{};
    std::array<float, VisualizerTap::capacity> right{};
    tap.copy(left, right);
    // The line takes the last 1024 entries of each channel; a capacity below that would make the
    // offset negative.
    const int offset = VisualizerTap::capacity - samplesPerFrame;
    surface_->drawFrame(model_.uniforms(dt),
                        VisualizerModel::vertices(model_.preset().path, left.data() + offset, right.data() + offset, samplesPerFrame));
}

} // namespace Tolva
