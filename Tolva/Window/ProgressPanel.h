#pragma once

#include "Tolva/Window/ProgressDisplay.h"

#include "TolvaUI/Theme/Theme.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QLabel;
class QMouseEvent;
class QToolButton;

namespace Tolva {

class ProgressCircleView;

// The floating panel the progress display drives: a ring (a fraction, or a fixed arc for work of unknown
// length), a title, a second line and the event's menu, and a checkmark when work is confirmed done. It
// shows while presented and not stashed below the window. GUI thread only.
class ProgressPanel : public QWidget, public ProgressPanelView, public Themable {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent = nullptr);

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
    QToolButton* menuButton() const { return button_; }

    void themeDidChange() override;

Q_SIGNALS:
    // A click beside the menu button, or Return or Space with the keyboard on it, while presented.
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateVisibility();
    void updateIndicators();

    QLabel* title_;
    QLabel* subtitle_;
    ProgressCircleView* ring_;
    QLabel* checkmark_;
    QToolButton* button_;
    bool presented_ = false;
    bool stashed_ = false;
    bool prominent_ = false;
    bool determinate_ = false;
    double progress_ = 0;
    std::uint64_t completion_ = 0; // renewed by each event and completion, so a late one does nothing
};

} // namespace Tolva
