#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <vector>

class QAbstractItemView;

namespace Tolva {

// The looping 28-frame mark of the playing song, in the tint colour. Frames are drawn once per process
// and tinted once per tint change; every indicator shares them. GUI thread only.
namespace NowPlayingIndicator {
inline constexpr int frameCount = 28;
inline constexpr double loopDuration = 1.1;
inline constexpr double side = 40.0;

const std::vector<QImage>& frames();
// Empty until the first retint(); an indicator then shows nothing.
const std::vector<QPixmap>& tintedFrames();
// Rebuilds the tinted frames in Theme::tintColor(); the shell calls it when the tint changed.
void retint();
QColor tintedWith();
// The frame shown at a time into the loop.
int frameIndex(double seconds);
} // namespace NowPlayingIndicator

// Repaints the playing row of one view as its indicator turns (one timer per view).
class NowPlayingAnimator : public QObject {
public:
    explicit NowPlayingAnimator(QAbstractItemView* view);

    // The row that shows the indicator; an invalid index stops the animation.
    void setPlayingIndex(const QModelIndex& index);
    QModelIndex playingIndex() const { return playing_; }
    int currentFrame() const;

private:
    void tick();

    QPointer<QAbstractItemView> view_;
    QPersistentModelIndex playing_;
    QTimer timer_;
    QElapsedTimer clock_;
};

} // namespace Tolva
