#pragma once

#include "Tolva/Player/FullScreen/PlayerBackdrop.h"
#include "Tolva/Player/PlayerFrameTicks.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace Tolva {

class HybridPlayer;
class PowerSaver;

// The picture behind a player screen, as the "backdropMode" setting and the system's power saving say:
// the processed artwork (made off the GUI thread, the newest artwork only) turning slowly back and forth
// while the player plays and the picture is shown, the plain artwork darkened, or nothing. It turns on
// the player's frame ticks, repainting at most ten times a second, so a paused player turns nothing and
// runs no timer. The power saving it follows is the one it is handed (none: never saving). GUI thread only.
class PlayerBackdropView : public QObject {
    Q_OBJECT
public:
    PlayerBackdropView(std::weak_ptr<HybridPlayer> player, std::shared_ptr<PowerSaver> powerSaver, std::function<void()> repaint,
                       QObject* parent = nullptr);

    void setArtwork(const QImage& artwork);
    // A narrow screen (the compact player) twirls its picture further and turns it faster, 42 s a half
    // turn; a wide one, as by default, 64 s.
    void setRegularWidth(bool regular);
    bool isRegularWidth() const { return regularWidth_; }
    // Whether its screen is shown; a hidden picture neither turns nor is processed.
    void setShown(bool shown);
    // Covers the rectangle with the picture, turned.
    void paint(QPainter& painter, const QRectF& area) const;

    PlayerBackdrop::Mode mode() const { return mode_; }
    const QImage& picture() const { return picture_; }
    double angle() const { return angle_; }
    bool isTurning() const { return ticks_.isWanted(); }
    // One frame of turning, as the ticker runs it: seconds since the last.
    void advance(double seconds);
    void updateMode();

    static const VeskKitCore::Defaults::Key& modeKey();
    static const VeskKitCore::Defaults::Key& loopSpeedKey();

private:
    void process();
    void updateTurning();
    PlayerBackdrop::Mode wantedMode() const;

    std::weak_ptr<HybridPlayer> player_;
    const std::shared_ptr<PowerSaver> powerSaver_;
    std::function<void()> repaint_;
    PlayerFrameTicks ticks_;
    PlayerBackdrop::Mode mode_ = PlayerBackdrop::Mode::animated;
    QImage artwork_;
    QImage picture_;
    std::uint64_t generation_ = 0;
    bool shown_ = false;
    bool regularWidth_ = true;
    bool forwardFirst_ = true;
    double elapsed_ = 0;
    double angle_ = 0;
    double sinceRepaint_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastTick_;
};

} // namespace Tolva
