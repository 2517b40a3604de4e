/*
 * Loads the frames of the now-playing mark, keeps one tinted copy for the whole process and picks
 * the frame from elapsed time. Each animator only asks its view to repaint the playing row; the
 * row's delegate then calls currentFrame() and draws from the shared frames. retint() has to run
 * before there is anything to draw.
 */
#include "TolvaUI/Cells/NowPlayingIndicator.h"

#include "TolvaUI/Resources/ModuleImages.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Graphics/ImageHelpers.h"
#include "VeskKitCore/Graphics/ScreenScale.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QAbstractItemView>

#include <chrono>
#include <cmath>

namespace Tolva {

namespace {
std::vector<QPixmap>& tintedStorage()
{
    static std::vector<QPixmap> frames;
    return frames;
}

QColor& tintStorage()
{
    static QColor tint;
    return tint;
}
} // namespace

const std::vector<QImage>& NowPlayingIndicator::frames()
{
    // The static is initialised on the first call, so later calls neither load nor log again.
    static const std::vector<QImage> images = [] {
        const auto start = std::chrono::steady_clock::now();
        std::vector<QImage> list;
        for (int i = 0; i < frameCount; ++i) {
            QImage frame = ModuleImages::image(QStringLiteral("np%1").arg(i, 2, 10, QLatin1Char('0')),
                                               VeskKitCore::mainScreenScale());
            // A missing frame is skipped rather than stopping the program.
            if (!frame.isNull())
                list.push_back(std::move(frame));
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        qCDebug(Log::ui).noquote() << QStringLiteral("Loading nowPlayingIndicator images took %1 seconds.").arg(took);
        return list;
    }();
    return images;
}

const std::vector<QPixmap>& NowPlayingIndicator::tintedFrames()
{
    return tintedStorage();
}

// Builds the new list completely before replacing the stored one. References from tintedFrames()
// stay valid, but pixmap references taken from the old list do not.
void NowPlayingIndicator::retint()
{
    const QColor tint = Theme::tintColor();
    std::vector<QPixmap> tinted;
    tinted.reserve(frames().size());
    for (const QImage& frame : frames())
        tinted.push_back(QPixmap::fromImage(VeskKitCore::tinted(frame, tint)));
    tintedStorage() = std::move(tinted);
    tintStorage() = tint;
}

QColor NowPlayingIndicator::tintedWith()
{
    return tintStorage();
}

// Time wraps at the loop's length: 0.55 s is half of 1.1 s and gives frame 14, while 1.1 s gives 0
// again. Negative or non-finite times give 0.
int NowPlayingIndicator::frameIndex(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0.0)
        return 0;
    const double phase = std::fmod(seconds, loopDuration) / loopDuration;
    return std::min(frameCount - 1, static_cast<int>(phase * frameCount));
}

NowPlayingAnimator::NowPlayingAnimator(QAbstractItemView* view) : QObject(view), view_(view)
{
    // 1100 / 28 is cut to 39 ms. That adds no drift, because the frame comes from the clock and
    // not from counted ticks.
    timer_.setInterval(static_cast<int>(NowPlayingIndicator::loopDuration * 1000.0 / NowPlayingIndicator::frameCount));
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    clock_.start();
}

// Repaints the previous row too, so that it loses the indicator. A valid index, even the same one,
// restarts the loop at its first frame.
void NowPlayingAnimator::setPlayingIndex(const QModelIndex& index)
{
    const QModelIndex previous = playing_;
    playing_ = index;
    if (view_ && previous.isValid())
        view_->update(previous);
    if (index.isValid()) {
        clock_.restart();
        timer_.start();
        tick();
    } else {
        timer_.stop();
    }
}

int NowPlayingAnimator::currentFrame() const
{
    return NowPlayingIndicator::frameIndex(static_cast<double>(clock_.elapsed()) / 1000.0);
}

void NowPlayingAnimator::tick()
{
    // The persistent index becomes invalid when its row is removed, which ends the timer here
    // without a call from the owner.
    if (!view_ || !playing_.isValid()) {
        timer_.stop();
        return;
    }
    view_->update(playing_);
}

} // namespace Tolva
