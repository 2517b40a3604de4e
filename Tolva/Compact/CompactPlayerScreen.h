#pragma once

#include "TolvaUI/Text/LibraryNavigation.h"

#include <QPointer>
#include <QWidget>

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace Tolva {

class HybridPlayer;
class PlayerCard;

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

// The player screen of the compact layout: a card over the library, a mini player at the foot when
// collapsed (progress 0) and the whole area when expanded (progress 1). Only the card takes clicks; the
// rest lets them through to the library. This one is the stand-in until the player screens land: its
// card shows the current song's title and artist with a play or pause sign, and expands and
// collapses. GUI thread only.
class CompactPlayerScreen : public QWidget {
    Q_OBJECT
public:
    explicit CompactPlayerScreen(QWidget* parent = nullptr);
    // The expanded card goes while the screen is whole: its parts' removal is watched by the screen.
    ~CompactPlayerScreen() override;

    double expansionProgress() const { return progress_; }
    // A step of an interactive drag (final at its release) or of an animation.
    void setExpansionProgress(double progress, bool isFinal);
    // Animates to expanded or collapsed.
    void toggle(bool expanded);
    // Starts the animated expansion.
    void animateBackdropBlur(bool expanding);

    bool isSuppressingMinimizedCardShadow() const { return suppressesShadow_; }
    void setSuppressingMinimizedCardShadow(bool suppressing);
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) { navigation_ = std::move(delegate); }
    std::weak_ptr<NavigationDelegate> navigationDelegate() const { return navigation_; }
    void setExpansionDelegate(PlayerExpansionDelegate* delegate, QObject* lifetime);

    QWidget* card() const { return card_; }
    // The player's controls over the whole card while it is expanded; none until it first is.
    PlayerCard* expandedCard() const { return expandedCard_; }
    QRect cardGeometry(double progress) const;

    // The player whose song the card shows; the shared player unless told.
    void setPlayer(std::weak_ptr<HybridPlayer> player);
    struct NowPlaying {
        QString title;  // empty: nothing to play
        QString artist;
        bool playing = false;
    };
    const NowPlaying& nowPlaying() const { return nowPlaying_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animateTo(double target);
    void refreshNowPlaying();
    void paintCard();
    void updateExpandedCard();
    PlayerExpansionDelegate* delegate() const { return delegateLifetime_ ? delegate_ : nullptr; }

    QWidget* card_ = nullptr;
    PlayerCard* expandedCard_ = nullptr;
    double progress_ = 0.0;
    bool suppressesShadow_ = false;
    std::weak_ptr<NavigationDelegate> navigation_;
    PlayerExpansionDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateLifetime_;
    QPointer<QVariantAnimation> animation_;
    std::optional<std::weak_ptr<HybridPlayer>> player_;
    NowPlaying nowPlaying_;
    std::vector<VeskKitCore::NotificationObservation> observations_;
};

} // namespace Tolva
