#pragma once

#include "VeskKit/Pane/PaneGeometry.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace VeskKit {

class PaneWrapperViewController;

// Screens that show one entity: pushing a screen with the same content as the pane next to the origin
// only scrolls to that pane.
class PaneContentEquatable {
public:
    virtual ~PaneContentEquatable() = default;
    virtual bool isSameContent(const QWidget* other) const = 0;
};

// The container of every screen: panes side by side in one strip, panesPerScreen of them across, moved
// by a continuous offset p (in panes). Going back scrolls; panes to the right stay until a push from an
// earlier pane replaces them. Pans are mouse drags and horizontal trackpad scrolls; Escape goes back.
// Everything here runs on the GUI thread.
class PaneNavigationController : public QWidget {
    Q_OBJECT
public:
    using StackState = PaneGeometry::StackState;

    explicit PaneNavigationController(QWidget* parent = nullptr);
    ~PaneNavigationController() override;

    // Settings.
    int panesPerScreen() const { return panesPerScreen_; }
    void setPanesPerScreen(int panes);
    bool isFirstPaneFullWidth() const { return isFirstPaneFullWidth_; }
    void setFirstPaneFullWidth(bool full);
    double dimmingOpacity() const { return dimmingOpacity_; }
    void setDimmingOpacity(double opacity);
    double paneCornerRadius() const { return paneCornerRadius_; }
    void setPaneCornerRadius(double radius);
    bool isDebugEnabled() const { return isDebugEnabled_; }
    void setDebugEnabled(bool enabled);
    std::optional<double> customTopInset() const { return customTopInset_; }
    void setCustomTopInset(std::optional<double> inset) { customTopInset_ = inset; }
    // The screens pushed here show their own titles (see PaneWrapperViewController::setDrawsOwnTitle).
    bool screensDrawOwnTitles() const { return screensDrawOwnTitles_; }
    void setScreensDrawOwnTitles(bool draw) { screensDrawOwnTitles_ = draw; }
    QColor baseBackgroundColor() const { return baseBackgroundColor_; }
    void setBaseBackgroundColor(const QColor& color) { baseBackgroundColor_ = color; }
    bool disablesPanIfSinglePane() const { return disablesPanIfSinglePane_; }
    void setDisablesPanIfSinglePane(bool disables) { disablesPanIfSinglePane_ = disables; }
    // Pans by mouse and trackpad; off stops pane swiping.
    bool isPanEnabled() const { return isPanEnabled_; }
    void setPanEnabled(bool enabled) { isPanEnabled_ = enabled; }
    // Going back pops: the panes gone back from leave once the stack has moved, and the keyboard in them
    // goes to the pane shown (whose focus would otherwise bring them into view again). Off: they wait
    // beside it, to be panned to again.
    bool removesPanesGoneBack() const { return removesPanesGoneBack_; }
    void setRemovesPanesGoneBack(bool removes) { removesPanesGoneBack_ = removes; }

    // The stack.
    double paneContainerOffsetProgress() const { return offset_; }
    const std::vector<PaneWrapperViewController*>& viewControllers() const { return wrappers_; }
    int paneCount() const { return int(wrappers_.size()); }
    int viewControllerCount() const { return paneCount(); }
    int firstVisiblePaneIndex() const;
    int lastVisiblePaneIndex() const;
    std::vector<QWidget*> visibleViewControllers() const;
    // The screen of the last visible pane; nullptr for an empty stack.
    QWidget* topViewController() const;
    QWidget* viewController(int index) const;
    std::optional<int> index(const QWidget* screen) const;
    std::optional<int> paneIndex(const QWidget* screen) const { return index(screen); }
    PaneWrapperViewController* wrapper(int index) const;
    QWidget* containerView() const { return containerView_; }
    QWidget* stackView() const { return stackView_; }
    QString debugText() const { return debugText_; }

    int activePaneIndex() const { return activePaneIndex_; }
    void setActivePaneIndex(int index);
    // The screen of the active pane.
    QWidget* activePaneController() const { return viewController(activePaneIndex_); }
    QWidget* activeViewController() const { return activePaneController(); }
    std::function<void(int)> activePaneDidChange;
    // Origin of the next push; used up by it.
    std::optional<int> programmaticPushOriginIndex;

    // Navigation.
    void pushViewController(QWidget* screen, bool animated);
    QWidget* popViewController(bool animated = true);
    QWidget* goBack() { return popViewController(true); }
    void popToRootViewController(bool animated, bool removingPanes);
    void popToRoot(bool animated) { popToRootViewController(animated, true); }
    void removePanes(int after, bool clearingSelection);
    void scrollToPane(int index, bool animated);
    void revealPane(int index, bool animated);
    void layoutPanes();
    void updatePaneStates(bool final);
    bool isAnimating() const { return runningAnimator_ != nullptr; }

    // The pan's three moments, as the mouse and trackpad drive them (translation in points, to the right
    // positive; velocity in points per second).
    void panBegan(double velocity);
    void panChanged(double translation);
    void panEnded(double velocity);
    bool isPanning() const { return panning_; }

signals:
    // After a push (with the pushed screen) and after a pan that ends on a later pane (the top screen).
    void didShow(QWidget* screen);
    // After every backward move.
    void didGoBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void removePanesGoneBack();
    // Shows the pane before pane `i`; nothing for the first.
    QWidget* goBackFrom(int i);
    void applyContainerOffset();
    void configureWrapper(PaneWrapperViewController* wrapper);
    void backAction(PaneWrapperViewController* wrapper);
    void setBackActsAsClose(PaneWrapperViewController* wrapper, bool close);
    double paneWidthNow() const;
    std::optional<int> paneAt(QPointF pointInController) const;
    bool isPannableTarget(QWidget* target) const;
    void recordSample(double x);
    double sampledVelocity() const;
    void stopRunningAnimation();
    void setPicturesFrozen(bool frozen);
    void completePictures();
    void setDebugText(const QString& text);

    QWidget* containerView_ = nullptr;
    QWidget* stackView_ = nullptr;
    QWidget* debugContainer_ = nullptr;

    int panesPerScreen_ = 1;
    bool isFirstPaneFullWidth_ = false;
    double dimmingOpacity_ = 0.75;
    double paneCornerRadius_ = 0.0;
    bool isDebugEnabled_ = false;
    std::optional<double> customTopInset_;
    bool screensDrawOwnTitles_ = false;
    QColor baseBackgroundColor_ = Qt::black;
    bool disablesPanIfSinglePane_ = false;
    bool isPanEnabled_ = true;
    bool removesPanesGoneBack_ = false;
    std::optional<int> removeAfterScroll_; // the last pane kept once the running move ends
    bool paintsBase_ = false;

    double offset_ = 0.0;
    std::vector<PaneWrapperViewController*> wrappers_;
    QString debugText_ = QStringLiteral("Ready");
    QPointer<QVariantAnimation> runningAnimator_;
    int activePaneIndex_ = 0;
    QPointF lastTapLocation_;

    // The pan in progress.
    bool panning_ = false;
    double panInitialOffset_ = 0.0;
    double panInitialVelocity_ = 0.0;
    double panTranslation_ = 0.0;
    // Which way the strip moves: 1 to later panes, -1 back, 0 not known.
    int aheadDirection_ = 0;
    bool pressTracking_ = false;
    QPointF pressPosition_;
    QPointer<QWidget> pressTarget_;
    bool wheelPanning_ = false;
    QTimer wheelEndTimer_;
    QElapsedTimer clock_;
    std::deque<std::pair<qint64, double>> samples_;
};

} // namespace VeskKit
