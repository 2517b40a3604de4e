#pragma once

#include "Tolva/Window/ProgressDisplay.h"

#include "TolvaUI/Theme/Theme.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QLabel;
class QGraphicsOpacityEffect;
class QMouseEvent;
class QToolButton;
class QVariantAnimation;

namespace Tolva {

class ProgressCircleView;

// The floating panel the progress display drives: a ring (a fraction, or a fixed arc for work of unknown
// length), a title, a second line and the event's menu, and a checkmark when work is confirmed done. It
// shows while presented and not stashed below the window. Collapsed it is a circle holding the ring alone;
// expanded it widens leftwards from its anchor while the rest fades in. It springs up from below the window
// when presented and sinks away when hidden; a prominent event opens it for a while, a click opens or
// closes it, and it shrinks a little while pressed. Its animations run only while it changes. GUI thread
// only.
class ProgressPanel : public QWidget, public ProgressPanelView, public Themable {
    Q_OBJECT
public:
    static constexpr int collapsedWidth = 44;
    static constexpr int expandedWidth = 280;
    static constexpr int panelHeight = 44;
    static constexpr double expansionSeconds = 3.2; // how long a prominent event keeps it open
    static constexpr int springMs = 640;
    static constexpr int expansionMs = 400;
    static constexpr double pressScale = 0.92;
    static constexpr int pressMs = 200;
    static constexpr int releaseMs = 360;

    explicit ProgressPanel(QWidget* parent = nullptr);

    // Where its bottom-right corner rests in its parent.
    void setAnchor(QPoint bottomRight);
    bool isExpanded() const { return expanded_; }
    void toggleExpanded();
    // Whether it is moving or changing width now.
    bool isAnimating() const;

    void apply(const ProgressEvent& event) override;
    void present(bool stashed) override;
    void setStashed(bool stashed) override;
    void showCompletion(double seconds, std::function<void()> then) override;
    bool isPresented() const override { return presented_; }
    bool isProminent() const override { return prominent_; }
    void hideAway(double seconds) override;
    void finishHiding() override;
    void setProgress(double fraction, bool animated) override;

    bool isStashed() const { return stashed_; }
    bool isShowingCompletion() const;
    double progress() const { return progress_; }
    QString title() const;
    QLabel* subtitleLabel() const { return subtitle_; }
    // The texts and the menu button, shown only while expanded.
    QWidget* details() const { return details_; }
    // How far the texts have faded in: 0 hidden, 1 fully shown.
    double detailsOpacity() const;
    // 1, or less while pressed.
    double scale() const { return scale_; }
    QToolButton* menuButton() const { return button_; }

    void themeDidChange() override;

Q_SIGNALS:
    // A click beside the menu button, or Return or Space with the keyboard on it, while presented.
    void activated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateVisibility();
    void updateIndicators();
    void setExpanded(bool expanded);
    void expandTemporarily();
    // Below the window: 0 in place, 1 out of sight.
    void sink(double to, int ms);
    void press(bool pressed);
    void relayout();

    QLabel* title_;
    QLabel* subtitle_;
    ProgressCircleView* ring_;
    QLabel* checkmark_;
    QToolButton* button_;
    QWidget* details_;
    QGraphicsOpacityEffect* fade_; // the texts' fade, on only while it is partial
    QVariantAnimation* opening_;
    QVariantAnimation* sinking_;
    QVariantAnimation* pressing_;
    QPoint anchor_;
    bool expanded_ = false;
    double openness_ = 0; // 0 collapsed, 1 expanded
    double sunk_ = 0;
    double scale_ = 1;
    bool pressed_ = false;
    std::uint64_t expansion_ = 0; // renewed by each change, so a late collapse does nothing
    bool presented_ = false;
    bool stashed_ = false;
    bool prominent_ = false;
    bool determinate_ = false;
    double progress_ = 0;
    std::uint64_t completion_ = 0; // renewed by each event and completion, so a late one does nothing
};

} // namespace Tolva
