#pragma once

#include "VeskKit/Bar/PaneNavigationBar.h"
#include "VeskKit/Pane/PaneGeometry.h"
#include "VeskKit/Pane/ScrollEffects.h"
#include "VeskKit/Views/ContainerView.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractScrollArea;

namespace VeskKit {

class PaneConfiguration;
class LargeTitleLabel;
class PaneBackdrop;
class CoverSnapshot;

using LargeTitleStyle = ScrollEffects::LargeTitleStyle;
using DimmingGradientStop = ScrollEffects::DimmingGradientStop;

// Screens that hide their large title at times: the wrapper hides it while prefersHiddenTitle() is true
// and listens to prefersHiddenTitleChanged(bool) when the screen declares that signal.
class DynamicTitleHiding {
public:
    virtual ~DynamicTitleHiding() = default;
    virtual bool prefersHiddenTitle() const = 0;
};

// Hosts one screen in a pane: its bar, large title, the fading of content under the bar, the dimming and
// shifting of a covered pane. State lives here and is changed on the GUI thread only; screens change it
// through their PaneConfiguration.
class PaneWrapperViewController : public QWidget {
    Q_OBJECT
public:
    using StackState = PaneGeometry::StackState;

    explicit PaneWrapperViewController(QWidget* viewController, QWidget* parent = nullptr);
    ~PaneWrapperViewController() override;

    QWidget* viewController() const { return viewController_; }
    PaneConfiguration* configuration() const { return configuration_; }
    PaneNavigationBar* navigationBar() const { return navigationBar_; }
    ContainerView* containerView() const { return containerView_; }
    QWidget* contentMaskBackgroundView() const { return contentMaskBackgroundView_; }
    QWidget* largeTitleContainerView() const { return largeTitleContainerView_; }
    LargeTitleLabel* largeTitleLabel() const { return largeTitleLabel_; }
    QString title() const;

    // Common quantities: top inset t and bar height b (0 while the bar has nothing to show).
    double topInset() const;
    double barHeight() const;
    // A screen that is not itself the scrolling list lays out its own header: it is placed below the bar
    // (and the large title), so nothing of the kit lies over its controls, and its lists get no top inset.
    bool placesContentBelowBar() const;
    // The screen shows its own title: the bar leaves its title out and, with neither a back button nor
    // items left to show, takes no room.
    bool drawsOwnTitle() const { return drawsOwnTitle_; }
    void setDrawsOwnTitle(bool draws);
    double scrollDistance(const QAbstractScrollArea* view) const;

    bool isNavigationBarHidden() const { return isNavigationBarHidden_; }
    void setNavigationBarHidden(bool hidden);
    bool showsNavigationBarBackground() const { return showsNavigationBarBackground_; }
    void setShowsNavigationBarBackground(bool shows);
    std::optional<QColor> navigationBarBackgroundColor() const { return navigationBarBackgroundColor_; }
    void setNavigationBarBackgroundColor(std::optional<QColor> color);
    QAbstractScrollArea* customScrollView() const { return customScrollView_; }
    void setCustomScrollView(QAbstractScrollArea* view);
    std::optional<QColor> titleTextColor() const { return titleTextColor_; }
    void setTitleTextColor(std::optional<QColor> color);
    bool usesLargeTitle() const { return usesLargeTitle_; }
    void setUsesLargeTitle(bool uses);
    LargeTitleStyle largeTitleStyle() const { return largeTitleStyle_; }
    void setLargeTitleStyle(LargeTitleStyle style);
    bool wantsLargeTitleNavBarBehavior() const { return wantsLargeTitleNavBarBehavior_; }
    void setWantsLargeTitleNavBarBehavior(bool wants) { wantsLargeTitleNavBarBehavior_ = wants; }
    bool isBackButtonMuted() const { return isBackButtonMuted_; }
    void setBackButtonMuted(bool muted);
    QMarginsF largeTitleInsets() const { return largeTitleInsets_; }
    void setLargeTitleInsets(const QMarginsF& insets);
    QFont largeTitleFont() const;
    void setLargeTitleFont(const QFont& font);
    double largeTitleHeight() const { return largeTitleHeight_; }
    void setLargeTitleHeight(double height);
    double largeTitleMaxWidth() const { return largeTitleMaxWidth_; }
    void setLargeTitleMaxWidth(double width);
    std::function<void()> titleTapAction() const { return titleTapAction_; }
    void setTitleTapAction(std::function<void()> action);
    std::optional<double> customTopInset() const { return customTopInset_; }
    void setCustomTopInset(std::optional<double> inset) { customTopInset_ = inset; }
    bool usesContentFadeMask() const { return usesContentFadeMask_; }
    void setUsesContentFadeMask(bool uses);
    const std::vector<DimmingGradientStop>& dimmingGradient() const { return dimmingGradient_; }
    void setDimmingGradient(const std::vector<DimmingGradientStop>& stops);
    double inlineLargeTitleLeadingInset() const { return inlineLargeTitleLeadingInset_; }
    void setInlineLargeTitleLeadingInset(double inset);
    double dimmingAlpha() const { return dimmingAlpha_; }
    void setDimmingAlpha(double alpha);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool isModal() const { return isModal_; }
    void setModal(bool modal);
    bool isWaitingToSetUpMask() const { return isWaitingToSetUpMask_; }
    bool isScrolledForMask() const { return isScrolledForMask_; }
    bool isMaskInstalled() const { return maskedScrollView_ != nullptr; }
    // The fade mask's alpha per stop (1 opaque), as last applied.
    const std::vector<double>& maskAlphas() const { return maskAlphas_; }

    bool preventsHiding() const { return preventsHiding_; }
    void setPreventsHiding(bool prevents) { preventsHiding_ = prevents; }
    StackState stackState() const { return stackState_; }
    void setStackState(StackState state);
    double appearingProgress() const { return appearingProgress_; }
    void setAppearingProgress(double progress);
    const PaneGeometry::Covering& coveringEffect() const { return covering_; }

    QAbstractScrollArea* contentScrollView() const;
    // The one-time set-up and the top layout; runs before the pane first shows.
    void prepareForAppearance();
    void updateLargeTitleStyle();
    void updateLargeTitleLayout(bool includingHeight);
    void setUpScrollView(bool resetOffset);
    void updateForScroll(QAbstractScrollArea* view, bool immediately);
    void setLargeTitleHidden(bool hidden, bool animated);
    void applyNavigationItem();
    void updateNavigationBarBackground();
    void updateDimLayers();
    void setUpContentMask();
    void updateContentMaskColors(bool animated);
    void unplugViewController();
    bool didUnplugViewController() const { return didUnplug_; }

    // How many times the title's tap handling has been installed (once, however often the style changes).
    int titleTapInstallations() const { return titleTapInstallations_; }
    // Paints the covered pane as it looks now (the benchmark's frame).
    void paintCovered(QPainter& painter);
    // While a pan moves the strip the pane shows a picture of itself instead of its live screen; the
    // screen shows again when the move ends.
    void setPictureFrozen(bool frozen);
    // Starts the pane's picture afresh as a pan begins: what the window shows of the live pane is copied
    // from it, the rest is drawn as it comes into sight. A pane in sight already shown as its picture
    // keeps it. The window's pending paints must have been done first.
    void takePicture();
    // Once a frame while the picture moves: draws the part in sight that is not drawn yet, or else a
    // little of what comes next (ahead: the part a move a little further would show).
    void completePicture(const QRect& ahead = QRect());
    // The part of the picture seen with the strip moved by shift points and drawn with a covering.
    QRect pictureRectSeen(int shift, const PaneGeometry::Covering& covering) const;
    PaneGeometry::Covering coveringFor(double progress) const;
    bool hasPicture() const;
    // Shows around a shrunken picture: the colour under the panes.
    void setBaseColor(const QColor& color) { baseColor_ = color; }
    bool isPictureFrozen() const { return pictureFrozen_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private slots:
    void prefersHiddenTitleChanged(bool hidden);

private:
    friend class PaneBackdrop;
    friend class CoverSnapshot;
    void layoutChildren();
    bool barHasContent() const;
    void observeScrollView(QAbstractScrollArea* view);
    void handleTitleTap();
    void applyCovering();
    void startPicture(bool copyingWindow);
    void dropPicture();
    void copyPictureFromWindow();
    void drawPicture(const QRegion& region);
    bool drawPictureInSight();
    QRect pictureRectInSight() const;

    QPointer<QWidget> viewController_;
    PaneConfiguration* configuration_ = nullptr;
    ContainerView* containerView_ = nullptr;
    QWidget* contentMaskBackgroundView_ = nullptr;
    PaneBackdrop* backdrop_ = nullptr;
    QWidget* titleStack_ = nullptr;
    PaneNavigationBar* navigationBar_ = nullptr;
    QWidget* largeTitleContainerView_ = nullptr;
    LargeTitleLabel* largeTitleLabel_ = nullptr;
    CoverSnapshot* coverSnapshot_ = nullptr;

    bool isNavigationBarHidden_ = false;
    bool drawsOwnTitle_ = false;
    double laidOutBarHeight_ = -1.0;
    std::optional<QColor> navigationBarBackgroundColor_;
    bool isBackButtonMuted_ = false;
    QPointer<QAbstractScrollArea> customScrollView_;
    std::optional<QColor> titleTextColor_;
    bool usesLargeTitle_ = false;
    LargeTitleStyle largeTitleStyle_ = LargeTitleStyle::standard;
    bool wantsLargeTitleNavBarBehavior_ = false;
    double largeTitleHeight_ = 54.0;
    double largeTitleMaxWidth_ = 1000.0;
    QMarginsF largeTitleInsets_{15, 0, 15, 0};
    double inlineLargeTitleLeadingInset_ = 15.0;
    double dimmingAlpha_ = 0.75;
    double cornerRadius_ = 0.0;
    bool isModal_ = false;
    std::function<void()> titleTapAction_;
    std::optional<double> customTopInset_;
    bool usesContentFadeMask_ = false;
    std::vector<DimmingGradientStop> dimmingGradient_;
    bool showsNavigationBarBackground_ = true;
    bool isScrolledForMask_ = false;
    bool isFirstAppear_ = true;
    QPointer<QAbstractScrollArea> observedScrollView_;
    QMetaObject::Connection scrollConnection_;
    bool isSettingUpScrollView_ = false;
    QPointer<QAbstractScrollArea> maskedScrollView_;
    bool isWaitingToSetUpMask_ = false;
    std::vector<double> maskAlphas_;
    bool preventsHiding_ = false;
    StackState stackState_ = StackState::visible;
    double appearingProgress_ = 1.0;
    PaneGeometry::Covering covering_;
    double largeTitleContainerHeight_ = 0.0;
public:
    double largeTitleContainerHeight() const { return largeTitleContainerHeight_; }
private:
    bool largeTitleHidden_ = false;
    bool didUnplug_ = false;
    bool pictureFrozen_ = false;
    // The part of the picture that holds the pane's look; the rest is not drawn yet.
    QRegion pictured_;
    bool drewInSight_ = false;
    QColor baseColor_ = Qt::black;
    int titleTapInstallations_ = 0;
    bool titleTapInstalled_ = false;
};

} // namespace VeskKit
