/*
 * Keeps one prepared backdrop picture and the angle it is painted at. A change of artwork, width
 * or mode runs process(), which empties the picture, has the next one made in the background and
 * takes it back on the main queue. updateTurning() then decides whether frame ticks are wanted;
 * each tick reaches advance(), which moves the time on and now and then asks for a repaint.
 * paint() changes nothing: it reads the picture, mode and angle the others left.
 */
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"

#include "Tolva/Player/PowerSaver.h"

#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <numbers>
#include <utility>

namespace Tolva {

namespace {
constexpr double repaintInterval = 0.1;
}

const VeskKitCore::Defaults::Key& PlayerBackdropView::modeKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("backdropMode"));
    return key;
}

const VeskKitCore::Defaults::Key& PlayerBackdropView::loopSpeedKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("backdropLoopSpeed"));
    return key;
}

PlayerBackdropView::PlayerBackdropView(std::weak_ptr<HybridPlayer> player, std::shared_ptr<PowerSaver> powerSaver,
                                       std::function<void()> repaint, QObject* parent)
    : QObject(parent), player_(player), powerSaver_(std::move(powerSaver)), repaint_(std::move(repaint)), ticks_(player, [this] {
          // The first tick after a stop has no earlier time to measure from, so it counts as one
          // nominal interval. The clamp keeps a stall from making the picture jump: a gap of 3 s
          // counts as 0.1 s.
          const auto now = VeskKitCore::Clock::current().monotonicNow();
          const double seconds = lastTick_ ? std::chrono::duration<double>(now - *lastTick_).count() : PlayerFrameTicks::interval;
          lastTick_ = now;
          advance(std::clamp(seconds, 0.0, repaintInterval));
      })
{
    VeskKitCore::DefaultsEvents::follow(this, {modeKey(), loopSpeedKey()}, [this](const auto&) { updateMode(); });
    if (powerSaver_)
        connect(powerSaver_.get(), &PowerSaver::savingPowerChanged, this, &PlayerBackdropView::updateMode);
    // Set directly, not through updateMode(): there is no artwork yet, so nothing to process.
    mode_ = wantedMode();
}

PlayerBackdrop::Mode PlayerBackdropView::wantedMode() const
{
    return PlayerBackdrop::mode(int(VeskKitCore::Defaults::integerFor(modeKey())), powerSaver_ && powerSaver_->isSavingPower());
}

void PlayerBackdropView::updateMode()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const PlayerBackdrop::Mode mode = wantedMode();
    if (mode != mode_) {
        mode_ = mode;
        process();
    }
    // Runs even when the mode is the same, as a changed loop speed arrives here too. The elapsed
    // time is kept: 32 s is the middle of a 64 s half turn but the end of a 32 s one.
    updateTurning();
}

void PlayerBackdropView::setArtwork(const QImage& artwork)
{
    // Equal cache keys mean the same image data, so the picture in place still fits. A null
    // artwork is let through, so that clearing takes effect.
    if (artwork.cacheKey() == artwork_.cacheKey() && !artwork.isNull())
        return;
    artwork_ = artwork;
    process();
}

void PlayerBackdropView::setRegularWidth(bool regular)
{
    if (regular == regularWidth_)
        return;
    regularWidth_ = regular;
    process();
}

void PlayerBackdropView::setShown(bool shown)
{
    shown_ = shown;
    updateTurning();
}

void PlayerBackdropView::process()
{
    // Only the newest artwork's picture is shown; a picture for a superseded one is dropped.
    const std::uint64_t generation = ++generation_;
    // The picture going lends its memory to the next one.
    QImage spare = std::exchange(picture_, QImage());
    // With the picture just emptied this stops the ticks and forgets the last tick's time, so the
    // wait for the next picture is not counted as turning.
    updateTurning();
    if (repaint_)
        repaint_();
    // The generation has already moved on, so a picture still being made is dropped here as well.
    if (artwork_.isNull() || mode_ == PlayerBackdrop::Mode::off)
        return;
    QPointer<PlayerBackdropView> self(this);
    const bool animated = mode_ == PlayerBackdrop::Mode::animated;
    // The worker gets its own copies of what it needs and only carries the guarded pointer along;
    // that is tested and followed on the main queue alone.
    VeskKitCore::inBackground([self, generation, animated, regular = regularWidth_, artwork = artwork_, spare = std::move(spare)]() mutable {
        QImage made = PlayerBackdrop::darkened(animated ? PlayerBackdrop::processed(artwork, regular, std::move(spare))
                                                        : PlayerBackdrop::downscaled(artwork));
        VeskKitCore::onMainQueue([self, generation, made = std::move(made)] {
            if (!self || self->generation_ != generation)
                return;
            self->picture_ = made;
            self->forwardFirst_ = QRandomGenerator::global()->bounded(2) == 0;
            self->elapsed_ = 0;
            self->updateTurning();
            if (self->repaint_)
                self->repaint_();
        });
    });
}

void PlayerBackdropView::updateTurning()
{
    const bool turning = shown_ && mode_ == PlayerBackdrop::Mode::animated && !picture_.isNull();
    ticks_.setWanted(turning);
    if (!turning)
        lastTick_.reset();
    // Worked out even when nothing turns, so a hidden or paused picture is painted at the angle
    // its elapsed time gives.
    angle_ = mode_ == PlayerBackdrop::Mode::animated
                 ? PlayerBackdrop::driftAngle(elapsed_, PlayerBackdrop::loopSeconds(VeskKitCore::Defaults::doubleFor(loopSpeedKey()), regularWidth_),
                                              forwardFirst_)
                 : 0;
}

void PlayerBackdropView::advance(double seconds)
{
    elapsed_ += seconds;
    sinceRepaint_ += seconds;
    // A half turn takes a minute: ten steps a second look smooth under the blur.
    if (sinceRepaint_ < repaintInterval)
        return;
    // The remainder is dropped, not carried over: ticks of 0.04 s repaint on every third, at 0.12
    // s. Time between repaints still counts in elapsed_.
    sinceRepaint_ = 0;
    angle_ = PlayerBackdrop::driftAngle(elapsed_, PlayerBackdrop::loopSeconds(VeskKitCore::Defaults::doubleFor(loopSpeedKey()), regularWidth_),
                                        forwardFirst_);
    if (repaint_)
        repaint_();
}

void PlayerBackdropView::paint(QPainter& painter, const QRectF& area) const
{
    if (picture_.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(area);
    if (mode_ == PlayerBackdrop::Mode::animated) {
        // A square 2.2 times the shorter side, so its corners never show as it turns.
        const double side = 2.2 * std::min(area.width(), area.height());
        painter.translate(area.center());
        painter.rotate(angle_ * 180.0 / std::numbers::pi);
        painter.drawImage(QRectF(-side / 2, -side / 2, side, side), picture_);
    } else {
        // Fills the area and keeps the proportions; the clip cuts the rest. A 600×600 picture in a
        // 400×800 area is drawn 800×800, losing 200 at the left and right.
        const QSizeF cover = QSizeF(picture_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(area.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture_);
    }
    painter.restore();
}

} // namespace Tolva
