#pragma once

#include "Tolva/Player/FullScreen/PlayerAnimationCoordinator.h"
#include "Tolva/Player/Lyrics/LyricsSaving.h"
#include "Tolva/Player/PlayerFrameTicks.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QWidget;

namespace Tolva {

class CompactPlayerModeBar;
class EdgeFades;
class HybridPlayer;
class LyricsPanel;
class UpNextList;

// The up next list or the lyrics in place of the expanded compact player's artwork. Keeps the mode
// shown, fills the header (title and action button, its menu built as it opens) and the content, runs
// the intro and the exit (one pose from 0, no mode, to 1, shown, that its screen lays out), wires the
// mode bar and emphasises the button a pull would open. The list and the panel are made on first use and
// kept; the lyrics follow the song and, while the player plays, its time. GUI thread only.
class PlayerSecondaryModes : public QObject {
    Q_OBJECT
public:
    // What the screen does for its modes: lay the pose out, collapse the player, say whether a drag runs.
    struct Screen {
        std::function<void(double pose)> place;
        std::function<void()> collapse;
        std::function<bool()> isTrackingPan;
    };
    // `lyrics`: what the lyrics panel saves and looks up through.
    PlayerSecondaryModes(QWidget* container, CompactPlayerModeBar* modeBar, PlayerAnimationCoordinator& coordinator,
                         std::weak_ptr<HybridPlayer> player, LyricsSaving::Services lyrics, Screen screen);

    // The player whose queue the modes show; told before a mode is first shown.
    void setPlayer(std::weak_ptr<HybridPlayer> player);
    // The lyrics follow the playing time only while they show and the player plays.
    bool isFollowingTime() const { return lyricsTicks_ && lyricsTicks_->isWanted(); }
    std::optional<PlayerSecondaryMode> currentMode() const { return mode_; }
    // Shows the mode (none: leaves), with the intro or exit it takes.
    void setMode(std::optional<PlayerSecondaryMode> mode);
    // The mode a pull in progress would open; emphasises its button.
    std::optional<PlayerSecondaryMode> potentialMode() const { return potential_; }
    void setPotentialMode(std::optional<PlayerSecondaryMode> mode);
    // The next change to no mode resets at once, without the exit.
    void preventNextTransition() { preventTransition_ = true; }
    // Runs once, after the next full reset.
    void setExitCompletion(std::function<void()> completion) { exitCompletion_ = std::move(completion); }
    VeskKit::PropertyAnimator* introAnimator() const { return intro_; }
    double pose() const { return pose_; }

    QWidget* container() const { return container_; }
    QLabel* titleLabel() const { return title_; }
    QToolButton* actionButton() const { return action_; }
    QWidget* content() const { return content_; }
    // The content's top and bottom fade as it scrolls.
    const EdgeFades& edgeFades() const { return *fades_; }
    LyricsPanel* lyricsPanel() const;
    UpNextList* upNextList() const;
    // The impact a change of the pull's candidate gives (none, a mode, one to the other): 0.6, 0.42, 0.3.
    double lastImpact() const { return lastImpact_; }

    static constexpr double introSeconds = 0.64;
    static constexpr double introDamping = 0.84;
    static constexpr double exitSeconds = 0.52;
    static constexpr double exitDamping = 0.9;

private:
    void update(std::optional<PlayerSecondaryMode> old);
    void switchTo(PlayerSecondaryMode mode);
    void reset();
    void setPose(double pose);
    void updateActionButton();
    void buildActionMenu();
    void stopExit();
    void syncButtons(std::optional<PlayerSecondaryMode> mode);
    void showCurrentSongLyrics();
    void updateLyricsFollowing();

    QWidget* container_;
    QLabel* title_;
    QToolButton* action_;
    QWidget* content_;
    EdgeFades* fades_;
    CompactPlayerModeBar* modeBar_;
    PlayerAnimationCoordinator& coordinator_;
    std::weak_ptr<HybridPlayer> player_;
    const LyricsSaving::Services lyricsServices_;
    Screen screen_;
    std::optional<PlayerSecondaryMode> mode_;
    std::optional<PlayerSecondaryMode> potential_;
    bool preventTransition_ = false;
    std::function<void()> exitCompletion_;
    QPointer<VeskKit::PropertyAnimator> intro_;
    QPointer<VeskKit::PropertyAnimator> exit_;
    QPointer<LyricsPanel> lyrics_;
    QPointer<UpNextList> upNext_;
    double pose_ = 0;
    double lastImpact_ = 0;
    std::unique_ptr<PlayerFrameTicks> lyricsTicks_;
    QMetaObject::Connection songChanges_; // the current song of the player's queue
};

} // namespace Tolva
