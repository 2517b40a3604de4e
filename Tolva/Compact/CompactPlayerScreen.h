#pragma once

#include "Tolva/Player/FullScreen/PlayerExpansion.h"

#include "Tolva/Player/FullScreen/PlayerAnimationCoordinator.h"
#include "Tolva/Player/Lyrics/LyricsSaving.h"

#include "TolvaUI/Text/LibraryNavigation.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class CompactPlayerModeBar;
class HybridPlayer;
class PowerSaver;
class ImageManager;
class PlayerCard;
class PlayerSecondaryModes;

// The holder of the player screen follows its expansion: told before a move towards expanded starts and
// at every step (final at the end) of an expansion or collapse.
class PlayerExpansionDelegate {
public:
    virtual ~PlayerExpansionDelegate() = default;
    virtual bool didFinishInitialAppear() const = 0;
    virtual bool playerViewIsTransitioning() const = 0;
    virtual void setPlayerViewIsTransitioning(bool transitioning) = 0;
    virtual void prepareLibrarySnapshot() = 0;
    virtual void playerExpansionChanged(bool isFinal, double progress) = 0;
};

// The player screen of the compact layout: a card over the library, the mini player at the foot when
// collapsed (progress 0), the player's controls over the whole area with the mode bar at the foot when
// expanded (progress 1). A click on the mini player expands it; a drag on the card follows the pointer
// and settles on a spring; pulling the expanded card further up opens up next (left of two thirds of
// the width) or the lyrics (right of it), which a drag down scrubs away again. Only the card takes
// clicks; the rest lets them through to the library. Enter on the mini player expands, Escape leaves a
// mode or collapses. GUI thread only.
class CompactPlayerScreen : public QWidget {
    Q_OBJECT
public:
    // `player`: the player whose song the card shows; none: no song. `powerSaver`: the system's power
    // saving, which stills the card's backdrop; none: never saving. `lyrics`: what the lyrics mode saves
    // and looks up through.
    explicit CompactPlayerScreen(std::weak_ptr<HybridPlayer> player, std::shared_ptr<PowerSaver> powerSaver = {},
                                 LyricsSaving::Services lyrics = {}, QWidget* parent = nullptr);
    // Its parts go while the screen is whole.
    ~CompactPlayerScreen() override;

    double expansionProgress() const { return progress_; }
    // Lays the screen out for a progress; a final one also commits the state at rest.
    void setExpansionProgress(double progress, bool isFinal);
    // Animates to expanded or collapsed; collapsing from a secondary mode leaves the mode first.
    void toggle(bool expanded);
    // Animates to expanded or collapsed.
    void animateBackdropBlur(bool expanding);

    bool isSuppressingMinimizedCardShadow() const { return suppressesShadow_; }
    void setSuppressingMinimizedCardShadow(bool suppressing);
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) { navigation_ = std::move(delegate); }
    std::weak_ptr<NavigationDelegate> navigationDelegate() const { return navigation_; }
    void setExpansionDelegate(PlayerExpansionDelegate* delegate, QObject* lifetime);

    QWidget* card() const { return card_; }
    // The player's controls over the whole card while it is expanded; none until it first is.
    PlayerCard* expandedCard() const { return expandedCard_; }
    CompactPlayerModeBar* modeBar() const { return modeBar_; }
    PlayerSecondaryModes& secondaryModes() const { return *modes_; }
    const PlayerAnimationCoordinator& coordinator() const { return coordinator_; }
    QRect cardGeometry(double progress) const;
    // How far the card moves between collapsed and expanded.
    double cardTravel() const;
    bool isTrackingPan() const { return tracking_.has_value(); }
    bool isSecondaryTriggerArmed() const { return armed_; }

    // Where the expanded card's artwork comes from; none: no artwork.
    void setImages(std::weak_ptr<ImageManager> images) { images_ = std::move(images); }
    struct NowPlaying {
        QString title;  // empty: nothing to play
        QString artist;
        bool playing = false;
    };
    const NowPlaying& nowPlaying() const { return nowPlaying_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlayerExpansion::Glass glass() const;
    void moveCard(const QRect& geometry);
    PlayerExpansion::Morph morphAt(double progress) const;
    // A press and drag on the card, in the screen's coordinates.
    struct Drag {
        QPointF start;
        QPointF last;
        qint64 lastTime = 0;
        double velocity = 0; // vertical, points per second, downwards positive
        bool panning = false;
    };
    struct Pan {
        double initialProgress = 0;
        double divisor = 1;
        bool couldBeTap = true;
        bool inSecondary = false;
        double secondaryTravel = 1;
        double dismiss = 0;
    };

    void refreshNowPlaying();
    void refreshNowPlayingLater();
    // Follows the state of the player shown.
    void followPlayerEvents();
    void paintCard();
    void updateExpandedCard();
    void updateExpansionProgress();
    void commitExpansionState();
    void prepareForTransition(bool toExpanded);
    void placeSecondary(double pose);
    void handleTap();
    bool handleMouse(QEvent* event);
    void beginPan();
    void changePan(double ty, double x);
    void endPan(double ty, double velocity);
    void changeSecondaryPan(double ty);
    void endSecondaryPan(double velocity);
    void finishPan(bool wasExpanded, double velocity, double initialProgress, bool couldBeTap);
    void stopSettle();
    // Moves the progress to the target with the animator, which it returns unstarted; `whenDone` runs
    // however it ends.
    VeskKit::PropertyAnimator* moveProgress(VeskKit::PropertyAnimator* animator, double target, std::function<void()> whenDone);
    double miniHeight() const;
    PlayerExpansionDelegate* delegate() const { return delegateLifetime_ ? delegate_ : nullptr; }

    QObject* passThrough_ = nullptr;
    QWidget* card_ = nullptr;
    PlayerCard* expandedCard_ = nullptr;
    CompactPlayerModeBar* modeBar_ = nullptr;
    QWidget* secondaryContainer_ = nullptr;
    PlayerAnimationCoordinator coordinator_;
    PlayerSecondaryModes* modes_ = nullptr;
    double progress_ = 0.0;
    double cornerRadius_ = 24;
    PlayerExpansion::Morph miniMorph_ = PlayerExpansion::morph(0, 0); // the mini player's row, last placed
    double miniAlpha_ = 1;
    double cardLift_ = 0; // an upward drag in a secondary mode, rubber-banded
    bool suppressesShadow_ = false;
    bool armed_ = false;
    bool keyboardFocus_ = false; // the card's focus came from the keyboard
    std::optional<Drag> drag_;
    std::optional<Pan> tracking_;
    QPointer<VeskKit::PropertyAnimator> settle_;
    std::weak_ptr<NavigationDelegate> navigation_;
    PlayerExpansionDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateLifetime_;
    const std::weak_ptr<HybridPlayer> player_;
    const std::shared_ptr<PowerSaver> powerSaver_;
    std::weak_ptr<ImageManager> images_;
    NowPlaying nowPlaying_;
};

} // namespace Tolva
