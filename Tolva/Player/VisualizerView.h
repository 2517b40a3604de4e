#pragma once

#include "Tolva/Player/PlayerFrameTicks.h"
#include "Tolva/Player/VisualizerModel.h"

#include <QImage>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace Tolva {

class HybridPlayer;

// The visualiser drawn with QPainter: each frame the latest samples of the player's tap become a line
// added into a fading trail that zooms and turns a little. It feeds and draws only while active, shown
// and playing: its frames come from the player's position ticker, which runs no timer otherwise.
// GUI thread only.
class VisualizerView : public QWidget {
    Q_OBJECT
public:
    explicit VisualizerView(std::weak_ptr<HybridPlayer> player, QWidget* parent = nullptr);
    ~VisualizerView() override;

    void setActive(bool active);
    bool isActive() const { return active_; }
    bool isFollowingFrames() const { return frameTicks_.isWanted(); }
    const VisualizerModel& model() const { return model_; }
    // One frame, as the ticker runs it.
    void frame();
    static constexpr int samplesPerFrame = 1024;
    static constexpr int trailSide = 512;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateFollowing();

    std::weak_ptr<HybridPlayer> player_;
    PlayerFrameTicks frameTicks_;
    VisualizerModel model_;
    QImage trail_;
    bool active_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastFrame_;
};

} // namespace Tolva
