#pragma once

#include "Tolva/Player/PlayerFrameTicks.h"
#include "Tolva/Player/Visualizer/VisualizerBackend.h"
#include "Tolva/Player/Visualizer/VisualizerModel.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace Tolva {

class HybridPlayer;
class VisualizerSurface;

// The visualiser: each frame the latest samples of the player's tap become a line added into a trail
// that fades, zooms, turns and drifts a little. Drawn with OpenGL where a context can be made (and where
// it cannot run, from then on with QPainter), else with QPainter. It feeds and draws only while active,
// shown and playing: its frames come from the player's position ticker, which runs no timer otherwise.
// GUI thread only.
class VisualizerView : public QWidget {
    Q_OBJECT
public:
    explicit VisualizerView(std::weak_ptr<HybridPlayer> player, QWidget* parent = nullptr);
    VisualizerView(std::weak_ptr<HybridPlayer> player, VisualizerBackend::Kind kind, QWidget* parent = nullptr);
    ~VisualizerView() override;

    void setActive(bool active);
    bool isActive() const { return active_; }
    bool isFollowingFrames() const { return frameTicks_.isWanted(); }
    const VisualizerModel& model() const { return model_; }
    // How it draws; decided when first shown unless told.
    VisualizerBackend::Kind kind() const { return kind_; }
    // Made when first shown or drawn: an OpenGL widget turns its whole window to OpenGL composition.
    VisualizerSurface& surface();
    // Draws with QPainter from now on.
    void useFallback();
    // One frame, as the ticker runs it.
    void frame();
    static constexpr int samplesPerFrame = 1024;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void makeSurface(VisualizerBackend::Kind kind);
    void ensureSurface();
    void updateFollowing();

    std::weak_ptr<HybridPlayer> player_;
    PlayerFrameTicks frameTicks_;
    VisualizerModel model_;
    VisualizerBackend::Kind kind_ = VisualizerBackend::Kind::painter;
    VisualizerSurface* surface_ = nullptr; // a child widget, once needed
    bool active_ = false;
    bool probeWhenNeeded_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastFrame_;
};

} // namespace Tolva
