#pragma once

#include "VeskKit/Device/Device.h"
#include "VeskKit/Pane/ScrollEffects.h"

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QSize>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QAbstractScrollArea;
class QWidget;

namespace VeskKit {

class PaneWrapperViewController;

// How a screen's pane presents itself. A facade on the pane's wrapper: reading reads the wrapper, and
// setting applies at once. Only the wrapper makes one, for the screen it hosts; the screen finds it with
// paneConfiguration(). GUI thread only.
class PaneConfiguration : public QObject {
    Q_OBJECT
public:
    explicit PaneConfiguration(PaneWrapperViewController* paneWrapper);

    // The bar buttons' metrics.
    struct NavBar {
        static SymbolConfiguration symbolConfiguration() { return Device::symbolConfiguration(); }
        static QSize buttonSize() { return Device::isMac() ? QSize(36, 32) : QSize(44, 40); }
    };

    PaneWrapperViewController* paneWrapper() const;

    bool isNavigationBarHidden() const;
    void setNavigationBarHidden(bool hidden);
    bool showsNavigationBarBackground() const;
    void setShowsNavigationBarBackground(bool shows);
    std::optional<QColor> navigationBarBackgroundColor() const;
    void setNavigationBarBackgroundColor(std::optional<QColor> color);
    QAbstractScrollArea* customScrollView() const;
    void setCustomScrollView(QAbstractScrollArea* view);
    std::optional<QColor> titleTextColor() const { return titleTextColor_; }
    void setTitleTextColor(std::optional<QColor> color);
    bool usesLargeTitle() const;
    void setUsesLargeTitle(bool uses);
    bool wantsLargeTitleNavBarBehavior() const;
    void setWantsLargeTitleNavBarBehavior(bool wants);
    bool isBackButtonMuted() const;
    void setBackButtonMuted(bool muted);
    QMarginsF largeTitleInsets() const;
    void setLargeTitleInsets(const QMarginsF& insets);
    QFont largeTitleFont() const;
    void setLargeTitleFont(const QFont& font);
    double largeTitleHeight() const;
    void setLargeTitleHeight(double height);
    double largeTitleMaxWidth() const;
    void setLargeTitleMaxWidth(double width);
    std::function<void()> titleTapAction() const;
    void setTitleTapAction(std::function<void()> action);
    std::optional<double> customTopInset() const;
    void setCustomTopInset(std::optional<double> inset);
    bool usesContentFadeMask() const;
    void setUsesContentFadeMask(bool uses);
    std::vector<ScrollEffects::DimmingGradientStop> dimmingGradient() const;
    void setDimmingGradient(const std::vector<ScrollEffects::DimmingGradientStop>& stops);
    QWidget* contentMaskBackgroundView() const;
    ScrollEffects::LargeTitleStyle largeTitleStyle() const;
    void setLargeTitleStyle(ScrollEffects::LargeTitleStyle style);
    double inlineLargeTitleLeadingInset() const;
    void setInlineLargeTitleLeadingInset(double inset);

    // The bar reads the screen's navigation item again (title and buttons).
    void reloadNavigationBar();

private:
    QPointer<PaneWrapperViewController> paneWrapper_;
    std::optional<QColor> titleTextColor_;
};

} // namespace VeskKit
