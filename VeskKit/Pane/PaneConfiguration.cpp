/*
 * Passes a screen's presentation settings to the wrapper that hosts it. Apart from the title
 * colour, no setting is stored here: getters ask the wrapper and setters hand the value on. The
 * wrapper is held by a guarded pointer that each call tests first, so without a wrapper setters
 * have no effect on the pane and getters return a fixed fallback.
 */
#include "VeskKit/Pane/PaneConfiguration.h"

#include "VeskKit/Pane/PaneWrapperViewController.h"

#include <QAbstractScrollArea>

namespace VeskKit {

// The wrapper is also the QObject parent and deletes this object with itself, so code that keeps a
// configuration should hold it in a QPointer.
PaneConfiguration::PaneConfiguration(PaneWrapperViewController* paneWrapper) : QObject(paneWrapper), paneWrapper_(paneWrapper) {}

// Null once the wrapper is gone, or when none was given.
PaneWrapperViewController* PaneConfiguration::paneWrapper() const
{
    return paneWrapper_;
}

// False is also the answer without a wrapper, so it does not prove that a bar is showing.
bool PaneConfiguration::isNavigationBarHidden() const
{
    return paneWrapper_ ? paneWrapper_->isNavigationBarHidden() : false;
}

void PaneConfiguration::setNavigationBarHidden(bool hidden)
{
    if (paneWrapper_)
        paneWrapper_->setNavigationBarHidden(hidden);
}

bool PaneConfiguration::showsNavigationBarBackground() const
{
    return paneWrapper_ ? paneWrapper_->showsNavigationBarBackground() : false;
}

void PaneConfiguration::setShowsNavigationBarBackground(bool shows)
{
    if (paneWrapper_)
        paneWrapper_->setShowsNavigationBarBackground(shows);
}

// Without a wrapper this is nullopt, an absent colour rather than an invalid QColor.
std::optional<QColor> PaneConfiguration::navigationBarBackgroundColor() const
{
    return paneWrapper_ ? paneWrapper_->navigationBarBackgroundColor() : std::nullopt;
}

void PaneConfiguration::setNavigationBarBackgroundColor(std::optional<QColor> color)
{
    if (paneWrapper_)
        paneWrapper_->setNavigationBarBackgroundColor(std::move(color));
}

// Callers must be ready for null, which is the answer when there is no wrapper.
QAbstractScrollArea* PaneConfiguration::customScrollView() const
{
    return paneWrapper_ ? paneWrapper_->customScrollView() : nullptr;
}

void PaneConfiguration::setCustomScrollView(QAbstractScrollArea* view)
{
    if (paneWrapper_)
        paneWrapper_->setCustomScrollView(view);
}

bool PaneConfiguration::usesLargeTitle() const
{
    return paneWrapper_ ? paneWrapper_->usesLargeTitle() : false;
}

void PaneConfiguration::setUsesLargeTitle(bool uses)
{
    if (paneWrapper_)
        paneWrapper_->setUsesLargeTitle(uses);
}

bool PaneConfiguration::wantsLargeTitleNavBarBehavior() const
{
    return paneWrapper_ ? paneWrapper_->wantsLargeTitleNavBarBehavior() : false;
}

void PaneConfiguration::setWantsLargeTitleNavBarBehavior(bool wants)
{
    if (paneWrapper_)
        paneWrapper_->setWantsLargeTitleNavBarBehavior(wants);
}

bool PaneConfiguration::isBackButtonMuted() const
{
    return paneWrapper_ ? paneWrapper_->isBackButtonMuted() : false;
}

void PaneConfiguration::setBackButtonMuted(bool muted)
{
    if (paneWrapper_)
        paneWrapper_->setBackButtonMuted(muted);
}

// The fallback is 15 at the left and right and nothing at the top and bottom.
QMarginsF PaneConfiguration::largeTitleInsets() const
{
    return paneWrapper_ ? paneWrapper_->largeTitleInsets() : QMarginsF(15, 0, 15, 0);
}

void PaneConfiguration::setLargeTitleInsets(const QMarginsF& insets)
{
    if (paneWrapper_)
        paneWrapper_->setLargeTitleInsets(insets);
}

// Without a wrapper this is a default-constructed QFont, which is the application's font.
QFont PaneConfiguration::largeTitleFont() const
{
    return paneWrapper_ ? paneWrapper_->largeTitleFont() : QFont();
}

void PaneConfiguration::setLargeTitleFont(const QFont& font)
{
    if (paneWrapper_)
        paneWrapper_->setLargeTitleFont(font);
}

// The fallbacks here and in the getters around it are plain numbers written in this file; a change
// to the wrapper's own values does not reach them.
double PaneConfiguration::largeTitleHeight() const
{
    return paneWrapper_ ? paneWrapper_->largeTitleHeight() : 54.0;
}

void PaneConfiguration::setLargeTitleHeight(double height)
{
    if (paneWrapper_)
        paneWrapper_->setLargeTitleHeight(height);
}

double PaneConfiguration::largeTitleMaxWidth() const
{
    return paneWrapper_ ? paneWrapper_->largeTitleMaxWidth() : 1000.0;
}

void PaneConfiguration::setLargeTitleMaxWidth(double width)
{
    if (paneWrapper_)
        paneWrapper_->setLargeTitleMaxWidth(width);
}

// The result may be empty, and calling an empty std::function throws std::bad_function_call, so
// test it first.
std::function<void()> PaneConfiguration::titleTapAction() const
{
    return paneWrapper_ ? paneWrapper_->titleTapAction() : std::function<void()>();
}

void PaneConfiguration::setTitleTapAction(std::function<void()> action)
{
    if (paneWrapper_)
        paneWrapper_->setTitleTapAction(std::move(action));
}

// Keep nullopt apart from 0: the first means no custom inset, the second an inset of zero.
std::optional<double> PaneConfiguration::customTopInset() const
{
    return paneWrapper_ ? paneWrapper_->customTopInset() : std::nullopt;
}

void PaneConfiguration::setCustomTopInset(std::optional<double> inset)
{
    if (paneWrapper_)
        paneWrapper_->setCustomTopInset(std::move(inset));
}

bool PaneConfiguration::usesContentFadeMask() const
{
    return paneWrapper_ ? paneWrapper_->usesContentFadeMask() : false;
}

void PaneConfiguration::setUsesContentFadeMask(bool uses)
{
    if (paneWrapper_)
        paneWrapper_->setUsesContentFadeMask(uses);
}

// The stops come back by value, so editing them changes nothing until they are passed to
// setDimmingGradient.
std::vector<ScrollEffects::DimmingGradientStop> PaneConfiguration::dimmingGradient() const
{
    return paneWrapper_ ? paneWrapper_->dimmingGradient() : ScrollEffects::defaultDimmingGradient();
}

void PaneConfiguration::setDimmingGradient(const std::vector<ScrollEffects::DimmingGradientStop>& stops)
{
    if (paneWrapper_)
        paneWrapper_->setDimmingGradient(stops);
}

ScrollEffects::LargeTitleStyle PaneConfiguration::largeTitleStyle() const
{
    return paneWrapper_ ? paneWrapper_->largeTitleStyle() : ScrollEffects::LargeTitleStyle::standard;
}

void PaneConfiguration::setLargeTitleStyle(ScrollEffects::LargeTitleStyle style)
{
    if (paneWrapper_)
        paneWrapper_->setLargeTitleStyle(style);
}

double PaneConfiguration::inlineLargeTitleLeadingInset() const
{
    return paneWrapper_ ? paneWrapper_->inlineLargeTitleLeadingInset() : 15.0;
}

void PaneConfiguration::setInlineLargeTitleLeadingInset(double inset)
{
    if (paneWrapper_)
        paneWrapper_->setInlineLargeTitleLeadingInset(inset);
}

// The one setting kept here as well: titleTextColor() reads this copy, not the wrapper. It is
// therefore remembered without a wrapper, and a colour set on the wrapper directly does not show
// up in the getter.
void PaneConfiguration::setTitleTextColor(std::optional<QColor> color)
{
    titleTextColor_ = color;
    if (paneWrapper_)
        paneWrapper_->setTitleTextColor(color);
}

QWidget* PaneConfiguration::contentMaskBackgroundView() const
{
    return paneWrapper_ ? paneWrapper_->contentMaskBackgroundView() : nullptr;
}

// Call it after changing the screen's navigation item, so that the wrapper applies the item again.
// It does nothing without a wrapper.
void PaneConfiguration::reloadNavigationBar()
{
    if (paneWrapper_)
        paneWrapper_->applyNavigationItem();
}

} // namespace VeskKit
