#include "VeskKit/Pane/PaneWrapperViewController.h"

#include "VeskKit/Bar/NavigationItem.h"
#include "VeskKit/Device/Device.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneAttachments.h"
#include "VeskKit/Pane/PaneConfiguration.h"
#include "VeskKit/Pane/PaneDefaults.h"
#include "VeskKit/Pane/PaneWrapperParts.h"

#include "VeskKitCore/Graphics/TypeStyle.h"
#include "VeskKitCoreUI/TapAction.h"
#include "VeskKitCoreUI/ViewPinning.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QBackingStore>
#include <QWindow>
#include <QLinearGradient>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace VeskKit {

namespace {

// Lets the wrapper give any scroll area its top inset: the member is protected in Qt, and a pointer to
// it taken through a derived class is the standard way to reach it.
struct ScrollAreaAccess : QAbstractScrollArea {
    static void setTopMargin(QAbstractScrollArea* area, int top)
    {
        QMargins (QAbstractScrollArea::*get)() const = &ScrollAreaAccess::viewportMargins;
        void (QAbstractScrollArea::*set)(const QMargins&) = &ScrollAreaAccess::setViewportMargins;
        QMargins margins = (area->*get)();
        if (margins.top() == top)
            return;
        margins.setTop(top);
        (area->*set)(margins);
    }
};

// The memory of the last pictures dropped, kept for the next pan: new memory costs its first writes,
// which would land on a pan's first frame. Two at most, the panes one pan moves. GUI thread only.
std::vector<QImage>& sparePictures()
{
    static std::vector<QImage> spares;
    return spares;
}

// Calls a screen's appearance hook when it has one ("viewWillAppear(bool)" and the like).
void callHook(QWidget* screen, const char* name, bool animated)
{
    if (!screen)
        return;
    const QByteArray signature = QByteArray(name) + "(bool)";
    if (screen->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(screen, name, Qt::DirectConnection, Q_ARG(bool, animated));
}

} // namespace

PaneWrapperViewController::PaneWrapperViewController(QWidget* viewController, QWidget* parent)
    : QWidget(parent), viewController_(viewController), dimmingGradient_(ScrollEffects::defaultDimmingGradient())
{
    containerView_ = new ContainerView(this);
    contentMaskBackgroundView_ = new QWidget(containerView_);
    contentMaskBackgroundView_->setAutoFillBackground(true);
    contentMaskBackgroundView_->hide();
    backdrop_ = new PaneBackdrop(this);
    titleStack_ = new QWidget(this);
    navigationBar_ = new PaneNavigationBar(titleStack_);
    largeTitleContainerView_ = new QWidget(titleStack_);
    largeTitleLabel_ = new LargeTitleLabel(largeTitleContainerView_);
    largeTitleLabel_->tapped = [this] { handleTitleTap(); };
    largeTitleContainerView_->hide();
    coverSnapshot_ = new CoverSnapshot(this);
    coverSnapshot_->hide();
    containerView_->setAutoFillBackground(true);
    setAutoFillBackground(true);

    configuration_ = new PaneConfiguration(this);
    if (viewController) {
        viewController->setParent(containerView_);
        viewController->hide();
        setPaneConfiguration(viewController, configuration_);
    }
}

PaneWrapperViewController::~PaneWrapperViewController()
{
    unplugViewController();
}

QString PaneWrapperViewController::title() const
{
    return viewController_ ? navigationItem(viewController_)->title() : QString();
}

double PaneWrapperViewController::topInset() const
{
    if (isModal_)
        return 0.0;
    return customTopInset_ ? *customTopInset_ : Device::safeAreaInsets().top;
}

double PaneWrapperViewController::barHeight() const
{
    if (isNavigationBarHidden_ || !barHasContent())
        return 0.0;
    return isModal_ ? 68.0 : 56.0;
}

bool PaneWrapperViewController::barHasContent() const
{
    if (!drawsOwnTitle_ || navigationBar_->showsBackButton())
        return true;
    const NavigationItem* item = navigationBar_->item();
    return item && (!item->leftBarButtonItems().empty() || !item->rightBarButtonItems().empty());
}

bool PaneWrapperViewController::placesContentBelowBar() const
{
    return viewController_ && !customScrollView_ && !qobject_cast<QAbstractScrollArea*>(viewController_.data());
}

void PaneWrapperViewController::setDrawsOwnTitle(bool draws)
{
    if (draws == drawsOwnTitle_)
        return;
    drawsOwnTitle_ = draws;
    layoutChildren();
}

double PaneWrapperViewController::scrollDistance(const QAbstractScrollArea* view) const
{
    return view ? double(view->verticalScrollBar()->value()) : 0.0;
}

bool PaneWrapperViewController::event(QEvent* event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        prepareForAppearance();
    // Without a colour of its own the bar's background follows the window's palette (a theme change).
    if (event->type() == QEvent::PaletteChange && !navigationBarBackgroundColor_)
        updateNavigationBarBackground();
    return QWidget::event(event);
}

void PaneWrapperViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    if (coverSnapshot_->isVisible()) {
        // The size changed: the picture is taken again.
        dropPicture();
        applyCovering();
    }
}

void PaneWrapperViewController::layoutChildren()
{
    const int w = width();
    const int h = height();
    const double t = topInset();
    const double b = barHeight();
    containerView_->setGeometry(0, 0, w, h);
    contentMaskBackgroundView_->setGeometry(0, 0, w, h);
    backdrop_->setGeometry(0, 0, w, h);
    const bool standard = usesLargeTitle_ && largeTitleStyle_ == LargeTitleStyle::standard;
    const int containerHeight = standard && !drawsOwnTitle_ ? int(std::lround(largeTitleContainerHeight_)) : 0;
    titleStack_->setGeometry(0, int(t), w, int(b) + containerHeight);
    navigationBar_->setGeometry(0, 0, w, int(b));
    navigationBar_->setVisible(b > 0.0);
    navigationBar_->titleLabel()->setVisible(!drawsOwnTitle_);
    largeTitleContainerView_->setVisible(standard && !drawsOwnTitle_);
    // The bar and the large title cover the top of a screen that scrolls under them; any other screen
    // starts below them, so its own header takes its clicks.
    if (viewController_) {
        if (VeskKitCore::EdgePin* pin = VeskKitCore::edgePin(viewController_)) {
            VeskKitCore::EdgeInsets insets = pin->insets();
            insets.top = placesContentBelowBar() ? t + b + containerHeight : 0.0;
            if (!(insets == pin->insets()))
                pin->setInsets(insets);
        }
    }
    if (b != laidOutBarHeight_) {
        // The bar came or went (a back button shown, the bar hidden): the list's inset follows.
        const bool first = laidOutBarHeight_ < 0.0;
        laidOutBarHeight_ = b;
        if (!first && !isFirstAppear_)
            setUpScrollView(false);
    }
    largeTitleContainerView_->setGeometry(0, int(b), w, containerHeight);
    const double left = largeTitleInsets_.left();
    const double labelWidth = std::max(0.0, std::min(largeTitleMaxWidth_, w - left - largeTitleInsets_.right()));
    largeTitleLabel_->setGeometry(int(left), containerHeight - int(largeTitleHeight_), int(labelWidth), int(largeTitleHeight_));
    coverSnapshot_->setGeometry(0, 0, w, h);
}

void PaneWrapperViewController::prepareForAppearance()
{
    applyNavigationItem();
    if (!isFirstAppear_)
        return;
    isFirstAppear_ = false;
    // The bar's set-up: no background until a screen asks for one.
    showsNavigationBarBackground_ = false;
    if (viewController_) {
        viewController_->show();
        containerView_->setContent(viewController_);
        contentMaskBackgroundView_->lower();
        connect(navigationItem(viewController_), &NavigationItem::changed, this, [this] { applyNavigationItem(); });
        if (dynamic_cast<DynamicTitleHiding*>(viewController_.data())
            && viewController_->metaObject()->indexOfSignal("prefersHiddenTitleChanged(bool)") >= 0)
            connect(viewController_, SIGNAL(prefersHiddenTitleChanged(bool)), this, SLOT(prefersHiddenTitleChanged(bool)));
    }
    updateLargeTitleStyle();
    setUpScrollView(true);
    if (auto* hiding = dynamic_cast<DynamicTitleHiding*>(viewController_.data()))
        setLargeTitleHidden(hiding->prefersHiddenTitle(), false);
    updateNavigationBarBackground();
    layoutChildren();
}

void PaneWrapperViewController::applyNavigationItem()
{
    if (!viewController_)
        return;
    NavigationItem* item = navigationItem(viewController_);
    navigationBar_->setItem(item);
    navigationBar_->reloadItems();
    largeTitleLabel_->setText(item->title());
}

void PaneWrapperViewController::setNavigationBarHidden(bool hidden)
{
    isNavigationBarHidden_ = hidden;
    navigationBar_->setVisible(!hidden);
    setUpScrollView(false);
    layoutChildren();
}

void PaneWrapperViewController::setShowsNavigationBarBackground(bool shows)
{
    showsNavigationBarBackground_ = shows;
    if (usesContentFadeMask_ && isMaskInstalled())
        updateContentMaskColors(true);
    backdrop_->update();
}

void PaneWrapperViewController::setNavigationBarBackgroundColor(std::optional<QColor> color)
{
    navigationBarBackgroundColor_ = std::move(color);
    updateNavigationBarBackground();
}

void PaneWrapperViewController::setCustomScrollView(QAbstractScrollArea* view)
{
    if (view == customScrollView_)
        return;
    customScrollView_ = view;
    setUpScrollView(false);
    setUpContentMask();
}

void PaneWrapperViewController::setTitleTextColor(std::optional<QColor> color)
{
    titleTextColor_ = color;
    largeTitleLabel_->setTextColor(color ? *color : palette().color(QPalette::WindowText));
    navigationBar_->setTitleTextColor(color);
}

void PaneWrapperViewController::setUsesLargeTitle(bool uses)
{
    if (uses == usesLargeTitle_)
        return;
    usesLargeTitle_ = uses;
    updateLargeTitleStyle();
    setUpScrollView(true);
}

void PaneWrapperViewController::setLargeTitleStyle(LargeTitleStyle style)
{
    if (style == largeTitleStyle_)
        return;
    largeTitleStyle_ = style;
    updateLargeTitleStyle();
    setUpScrollView(true);
}

void PaneWrapperViewController::setBackButtonMuted(bool muted)
{
    isBackButtonMuted_ = muted;
    navigationBar_->setBackMuted(muted);
}

void PaneWrapperViewController::setLargeTitleInsets(const QMarginsF& insets)
{
    largeTitleInsets_ = insets;
    updateLargeTitleLayout(false);
}

QFont PaneWrapperViewController::largeTitleFont() const
{
    return largeTitleLabel_->font();
}

void PaneWrapperViewController::setLargeTitleFont(const QFont& font)
{
    largeTitleLabel_->setFont(font);
    largeTitleLabel_->update();
}

void PaneWrapperViewController::setLargeTitleHeight(double height)
{
    largeTitleHeight_ = height;
    updateLargeTitleLayout(false);
    setUpScrollView(false);
}

void PaneWrapperViewController::setLargeTitleMaxWidth(double width)
{
    largeTitleMaxWidth_ = width;
    updateLargeTitleLayout(false);
    setUpScrollView(false);
}

void PaneWrapperViewController::setTitleTapAction(std::function<void()> action)
{
    titleTapAction_ = std::move(action);
    navigationBar_->setTitleTapAction(titleTapAction_ ? std::function<void()>([this] { handleTitleTap(); })
                                                       : std::function<void()>());
    const bool accepts = bool(titleTapAction_);
    largeTitleContainerView_->setAttribute(Qt::WA_TransparentForMouseEvents, !accepts);
    largeTitleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents, !accepts);
}

void PaneWrapperViewController::handleTitleTap()
{
    if (titleTapAction_) {
        const auto action = titleTapAction_;
        action();
    }
}

void PaneWrapperViewController::setUsesContentFadeMask(bool uses)
{
    const bool changed = uses != usesContentFadeMask_;
    usesContentFadeMask_ = uses;
    if (changed || isWaitingToSetUpMask_)
        setUpContentMask();
}

void PaneWrapperViewController::setDimmingGradient(const std::vector<DimmingGradientStop>& stops)
{
    if (stops == dimmingGradient_)
        return;
    dimmingGradient_ = stops;
    if (usesContentFadeMask_)
        updateContentMaskColors(false);
    else
        updateDimLayers();
}

void PaneWrapperViewController::setInlineLargeTitleLeadingInset(double inset)
{
    inlineLargeTitleLeadingInset_ = inset;
    navigationBar_->setInlineLargeTitleLeadingInset(inset);
}

void PaneWrapperViewController::setDimmingAlpha(double alpha)
{
    if (alpha == dimmingAlpha_)
        return;
    dimmingAlpha_ = alpha;
    coverSnapshot_->update();
}

void PaneWrapperViewController::setCornerRadius(double radius)
{
    if (radius == cornerRadius_)
        return;
    cornerRadius_ = radius;
    update();
}

void PaneWrapperViewController::setModal(bool modal)
{
    isModal_ = modal;
    setUpScrollView(false);
    layoutChildren();
}

QAbstractScrollArea* PaneWrapperViewController::contentScrollView() const
{
    if (customScrollView_)
        return customScrollView_;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(viewController_.data()))
        return area;
    return viewController_ ? viewController_->findChild<QAbstractScrollArea*>() : nullptr;
}

void PaneWrapperViewController::updateLargeTitleStyle()
{
    const bool inlineTitle = usesLargeTitle_ && largeTitleStyle_ == LargeTitleStyle::inline_;
    if (navigationBar_->usesInlineLargeTitle() != inlineTitle) {
        navigationBar_->setUsesInlineLargeTitle(inlineTitle);
        navigationBar_->resetTitleFont();
    }
    if (inlineTitle)
        navigationBar_->setInlineLargeTitleFont(largeTitleLabel_->font());
    const bool standard = usesLargeTitle_ && largeTitleStyle_ == LargeTitleStyle::standard;
    largeTitleContainerView_->setVisible(standard && !drawsOwnTitle_);
    navigationBar_->setTitleHidden(wantsLargeTitleNavBarBehavior_, false, false);
    if (standard) {
        if (viewController_)
            largeTitleLabel_->setText(navigationItem(viewController_)->title());
        // The tap is wired once, whatever the number of style updates.
        if (!titleTapInstalled_) {
            titleTapInstalled_ = true;
            ++titleTapInstallations_;
        }
        updateLargeTitleLayout(true);
    }
}

void PaneWrapperViewController::updateLargeTitleLayout(bool includingHeight)
{
    if (includingHeight)
        largeTitleContainerHeight_ = largeTitleHeight_;
    layoutChildren();
}

void PaneWrapperViewController::setUpScrollView(bool resetOffset)
{
    QAbstractScrollArea* view = contentScrollView();
    if (!view)
        return;
    isSettingUpScrollView_ = true;
    const bool standard = usesLargeTitle_ && largeTitleStyle_ == LargeTitleStyle::standard;
    // A list inside a screen placed below the bar keeps the margins its screen gave it.
    if (!placesContentBelowBar()) {
        const double top = ScrollEffects::contentTopInset(barHeight(), standard ? largeTitleHeight_ : 0.0, topInset());
        ScrollAreaAccess::setTopMargin(view, int(std::lround(top)));
    }
    if (resetOffset)
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
    // Scroll distances are points, so item views scroll by pixel rather than by row.
    if (auto* items = qobject_cast<QAbstractItemView*>(view))
        items->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (view != observedScrollView_)
        observeScrollView(view);
    isSettingUpScrollView_ = false;
    updateForScroll(view, true);
}

void PaneWrapperViewController::observeScrollView(QAbstractScrollArea* view)
{
    disconnect(scrollConnection_);
    observedScrollView_ = view;
    QPointer<QAbstractScrollArea> guarded = view;
    scrollConnection_ = connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, guarded] {
        if (guarded)
            updateForScroll(guarded, false);
    });
}

void PaneWrapperViewController::updateForScroll(QAbstractScrollArea* view, bool immediately)
{
    if (isSettingUpScrollView_ || !view)
        return;
    const double s = scrollDistance(view);
    for (const auto& container : navigationBar_->effectContainers()) {
        if (container)
            container->setFloating(s > 0.0, !immediately);
    }
    if (usesLargeTitle_ && largeTitleStyle_ == LargeTitleStyle::inline_)
        navigationBar_->updateInlineTitleScale(s);
    const bool scrolled = s > 0.0;
    if (scrolled != isScrolledForMask_) {
        isScrolledForMask_ = scrolled;
        if (usesContentFadeMask_ && isMaskInstalled())
            updateContentMaskColors(true);
    }

    ScrollEffects::TitleInputs inputs;
    inputs.scrollDistance = s;
    inputs.largeTitleHeight = largeTitleHeight_;
    inputs.wantsLargeTitleNavBarBehavior = wantsLargeTitleNavBarBehavior_;
    inputs.usesStandardLargeTitle = usesLargeTitle_ && largeTitleStyle_ == LargeTitleStyle::standard;
    inputs.barHeight = barHeight();
    inputs.topInset = topInset();
    const std::optional<ScrollEffects::TitleEffect> effect = ScrollEffects::titleEffect(inputs);
    if (!effect)
        return;
    navigationBar_->setTitleHidden(effect->barTitleHidden, !immediately, false);
    if (inputs.usesStandardLargeTitle) {
        largeTitleContainerHeight_ = effect->largeTitleContainerHeight;
        // The content starts below the title as it collapses, so nothing lies behind the bar.
        isSettingUpScrollView_ = true;
        if (!placesContentBelowBar())
            ScrollAreaAccess::setTopMargin(view, int(std::lround(effect->indicatorTopInset)));
        isSettingUpScrollView_ = false;
        largeTitleLabel_->setScaleAndAlpha(effect->largeTitleScale, largeTitleHidden_ ? 0.0 : effect->largeTitleAlpha);
        layoutChildren();
    }
}

void PaneWrapperViewController::setLargeTitleHidden(bool hidden, bool animated)
{
    largeTitleHidden_ = hidden;
    const double target = hidden ? 0.0 : 1.0;
    QPointer<QWidget> container = largeTitleContainerView_;
    const double from = largeTitleLabel_->alpha();
    animate(this, animated ? 0.25 : 0.0, QEasingCurve::InOutQuad, [this, container, from, target](double p) {
        if (container)
            largeTitleLabel_->setScaleAndAlpha(largeTitleLabel_->scale(), mix(from, target, p));
    });
    if (usesLargeTitle_ && largeTitleStyle_ == LargeTitleStyle::inline_)
        navigationBar_->setTitleHidden(hidden, animated, false);
}

void PaneWrapperViewController::prefersHiddenTitleChanged(bool hidden)
{
    setLargeTitleHidden(hidden, true);
}

void PaneWrapperViewController::updateNavigationBarBackground()
{
    updateDimLayers();
    const QColor color = navigationBarBackgroundColor_ ? *navigationBarBackgroundColor_ : palette().color(QPalette::Window);
    if (usesContentFadeMask_) {
        QPalette p = contentMaskBackgroundView_->palette();
        p.setColor(QPalette::Window, color);
        contentMaskBackgroundView_->setPalette(p);
    }
    QPalette p = containerView_->palette();
    p.setColor(QPalette::Window, color);
    containerView_->setPalette(p);
    navigationBar_->setContainerBackgroundColor(color);
    navigationBar_->applyContainerBackgroundColor();
}

void PaneWrapperViewController::updateDimLayers()
{
    backdrop_->update();
}

void PaneWrapperViewController::setUpContentMask()
{
    if (isFirstAppear_) {
        isWaitingToSetUpMask_ = true;
        return;
    }
    isWaitingToSetUpMask_ = false;
    if (!usesContentFadeMask_) {
        maskedScrollView_ = nullptr;
        maskAlphas_.clear();
        contentMaskBackgroundView_->hide();
        updateDimLayers();
        return;
    }
    contentMaskBackgroundView_->show();
    contentMaskBackgroundView_->lower();
    updateNavigationBarBackground();
    maskedScrollView_ = contentScrollView();
    if (isMaskInstalled())
        updateContentMaskColors(false);
}

void PaneWrapperViewController::updateContentMaskColors(bool animated)
{
    const std::vector<double> target = ScrollEffects::maskAlphas(dimmingGradient_, isScrolledForMask_);
    const std::vector<double> from = maskAlphas_.size() == target.size() ? maskAlphas_ : target;
    // The mask eases with its own curve, frame by frame.
    QPointer<PaneWrapperViewController> self = this;
    animate(this, animated ? 0.2 : 0.0, QEasingCurve::Linear, [self, from, target](double e) {
        if (!self)
            return;
        const double p = ScrollEffects::maskColorEase(e);
        std::vector<double> now(target.size());
        for (size_t i = 0; i < target.size(); ++i)
            now[i] = mix(from[i], target[i], p);
        self->maskAlphas_ = now;
        self->backdrop_->update();
    });
}

void PaneWrapperViewController::setStackState(StackState state)
{
    const StackState old = stackState_;
    const bool offscreen = state == StackState::offscreenLeft || state == StackState::offscreenRight;
    const bool live = (!offscreen || preventsHiding_)
                      && (!coverSnapshot_->isVisible() || coverSnapshot_->testAttribute(Qt::WA_OpaquePaintEvent));
    containerView_->setVisible(live);
    titleStack_->setVisible(live);
    if (offscreen && !preventsHiding_ && !pictureFrozen_) {
        // Out of sight the screen may change: its picture is taken again when it next shows.
        coverSnapshot_->hide();
        dropPicture();
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    } else if (pictureFrozen_ && !hasPicture()) {
        // A pane that a pan brings into sight shows its picture too.
        stackState_ = state;
        applyCovering();
    }
    if (state == old)
        return;
    stackState_ = state;
    const QString name = title().isEmpty() && viewController_ ? QString::fromLatin1(viewController_->metaObject()->className())
                                                               : title();
    qCDebug(Log::ui).noquote() << QStringLiteral("hosting ") + name + QStringLiteral(", stackState: ")
                           + QString::fromLatin1(PaneGeometry::stackStateName(state));
    if ((state == StackState::transitioningLeft || state == StackState::transitioningRight) && old != StackState::visible) {
        callHook(viewController_, "viewWillAppear", true);
    } else if (state == StackState::visible) {
        if (old == StackState::offscreenLeft || old == StackState::offscreenRight)
            callHook(viewController_, "viewWillAppear", false);
        callHook(viewController_, "viewDidAppear", true);
    } else if (offscreen) {
        callHook(viewController_, "viewWillDisappear", false);
        callHook(viewController_, "viewDidDisappear", false);
    }
}

void PaneWrapperViewController::setAppearingProgress(double progress)
{
    if (progress == appearingProgress_)
        return;
    appearingProgress_ = progress;
    covering_ = coveringFor(progress);
    applyCovering();
}

void PaneWrapperViewController::setPictureFrozen(bool frozen)
{
    if (frozen == pictureFrozen_)
        return;
    pictureFrozen_ = frozen;
    // Out of sight the screen may change: a pan takes its picture again.
    if (!frozen && !preventsHiding_ && (stackState_ == StackState::offscreenLeft || stackState_ == StackState::offscreenRight))
        dropPicture();
    applyCovering();
}

bool PaneWrapperViewController::hasPicture() const
{
    return !coverSnapshot_->picture.isNull();
}

void PaneWrapperViewController::dropPicture()
{
    if (hasPicture()) {
        std::vector<QImage>& spares = sparePictures();
        if (spares.size() >= 2)
            spares.erase(spares.begin());
        spares.push_back(std::move(coverSnapshot_->picture));
    }
    coverSnapshot_->picture = QImage();
    pictured_ = QRegion();
}

void PaneWrapperViewController::startPicture(bool copyingWindow)
{
    // Opaque and in the window's own pixel format, so that each frame only copies or scales it. Each
    // part is drawn before it is first seen (pictured_ holds what is); the rest holds whatever the memory
    // held, never shown, and is not cleared, which would cost a first frame.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    std::vector<QImage>& spares = sparePictures();
    const auto spare = std::find_if(spares.begin(), spares.end(), [&](const QImage& image) {
        return image.size() == pixels && image.devicePixelRatio() == ratio;
    });
    if (spare != spares.end()) {
        coverSnapshot_->picture = std::move(*spare);
        spares.erase(spare);
    } else {
        coverSnapshot_->picture = QImage(pixels, QImage::Format_RGB32);
        coverSnapshot_->picture.setDevicePixelRatio(ratio);
    }
    pictured_ = QRegion();
    if (copyingWindow)
        copyPictureFromWindow();
}

void PaneWrapperViewController::takePicture()
{
    if (width() <= 0 || height() <= 0)
        return;
    const bool showsPicture = coverSnapshot_->isVisible() && hasPicture();
    if (showsPicture && !pictureRectInSight().isEmpty())
        return;
    startPicture(true);
}

void PaneWrapperViewController::copyPictureFromWindow()
{
    // Only a live pane's pixels are its look; a pane shown as its picture is drawn shrunk or dimmed. Only
    // a pan copies: the window holds the pane as it is once its pending paints are done, and a pan does
    // them before it begins; other moves may already have moved the pane since it was painted.
    if (coverSnapshot_->isVisible() || !containerView_->isVisible())
        return;
    QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    QBackingStore* store = top->backingStore();
    // A window not exposed does not paint: what it holds may be old.
    if (!handle || !handle->isExposed() || !store)
        return;
    const auto* pixels = dynamic_cast<const QImage*>(store->paintDevice());
    if (!pixels || pixels->isNull() || pixels->devicePixelRatio() != coverSnapshot_->picture.devicePixelRatio())
        return;

    // The part of the pane inside every enclosing widget, less what widgets stacked above it cover.
    QRegion shown(rect());
    for (const QWidget* child = this; !child->isWindow() && child->parentWidget(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        const QPoint origin = mapFrom(parent, QPoint(0, 0));
        shown &= QRect(origin, parent->size());
        const QObjectList& siblings = parent->children();
        for (auto it = siblings.begin() + siblings.indexOf(const_cast<QWidget*>(child)) + 1; it != siblings.end(); ++it) {
            const auto* sibling = qobject_cast<const QWidget*>(*it);
            if (sibling && !sibling->isWindow() && sibling->isVisible())
                shown -= QRect(origin + sibling->pos(), sibling->size());
        }
    }
    const QPoint inWindow = mapTo(top, QPoint(0, 0));
    shown &= QRect(-inWindow, QSizeF(pixels->deviceIndependentSize()).toSize());
    if (shown.isEmpty())
        return;
    const qreal ratio = pixels->devicePixelRatio();
    QPainter painter(&coverSnapshot_->picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& part : shown) {
        const QRectF source(QPointF(part.topLeft() + inWindow) * ratio, QSizeF(part.size()) * ratio);
        painter.drawImage(QRectF(part), *pixels, source);
    }
    pictured_ += shown;
}

PaneGeometry::Covering PaneWrapperViewController::coveringFor(double progress) const
{
    return PaneGeometry::covering(progress, isModal_, width(), PaneDefaults::pushedPaneScale(), PaneDefaults::pushedPaneOffset());
}

QRect PaneWrapperViewController::pictureRectInSight() const
{
    return pictureRectSeen(0, covering_);
}

QRect PaneWrapperViewController::pictureRectSeen(int shift, const PaneGeometry::Covering& covering) const
{
    // The pane's part inside every enclosing widget: the strip clips it to the panes' container.
    QRect clip = rect();
    for (const QWidget* child = this; !child->isWindow() && child->parentWidget(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        clip &= QRect(mapFrom(parent, QPoint(0, 0)), parent->size());
    }
    const QRect seen = clip.isEmpty() ? QRect() : clip.translated(-shift, 0) & rect();
    if (seen.isEmpty())
        return {};
    if (covering.scale <= 0.0)
        return rect();
    // The picture is drawn shrunk about the centre and shifted: the part seen there comes from here.
    const QRectF bounds(rect());
    QRectF target(0, 0, bounds.width() * covering.scale, bounds.height() * covering.scale);
    target.moveCenter(bounds.center() + QPointF(covering.translation, 0));
    const QRectF drawn = QRectF(seen) & target;
    if (drawn.isEmpty())
        return {};
    const QRectF source((drawn.topLeft() - target.topLeft()) / covering.scale, drawn.size() / covering.scale);
    // A margin for the rounding of the shrunken copy.
    return source.toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

bool PaneWrapperViewController::drawPictureInSight()
{
    if (!hasPicture())
        return false;
    const QRect needed = pictureRectInSight();
    const QRegion missing = QRegion(needed) - pictured_;
    if (missing.isEmpty())
        return false;
    // Drawing costs mostly by the rows it crosses, whatever its width: a strip drawn now reaches ahead
    // on the side the move uncovers, so the next frames find it drawn.
    const int lead = std::max(64, width() / 8);
    const QRect bounds = missing.boundingRect();
    QRect strip = needed;
    if (bounds.right() >= needed.right())
        strip.setRight(needed.right() + lead);
    if (bounds.left() <= needed.left())
        strip.setLeft(needed.left() - lead);
    drawPicture(QRegion(strip & rect()) - pictured_);
    drewInSight_ = true;
    return true;
}

void PaneWrapperViewController::completePicture(const QRect& ahead)
{
    if (drawPictureInSight() || !hasPicture())
        return;
    // A frame that had to draw what it shows draws nothing more.
    if (std::exchange(drewInSight_, false))
        return;
    // Otherwise a few rows of what the move shows next, or once that is drawn, of the rest of a pane
    // in sight: each a small part of a whole drawing, done before the move reaches it.
    QRegion next = QRegion(ahead) - pictured_;
    int rows = std::max(32, height() / 2);
    if (next.isEmpty()) {
        if (pictureRectInSight().isEmpty() && ahead.isEmpty())
            return;
        next = QRegion(rect()) - pictured_;
        rows = std::max(32, height() / 6);
    }
    if (!next.isEmpty())
        drawPicture(next & QRect(0, next.boundingRect().top(), width(), rows));
}

void PaneWrapperViewController::drawPicture(const QRegion& region)
{
    // The parts a live pane shows, in their stacking order; each renders even while hidden out of sight,
    // so nothing is shown or hidden for it.
    QPainter painter(&coverSnapshot_->picture);
    painter.setClipRegion(region);
    painter.fillRect(region.boundingRect(), palette().color(QPalette::Window));
    painter.setClipping(false);
    for (QObject* object : children()) {
        auto* part = qobject_cast<QWidget*>(object);
        if (part != containerView_ && part != backdrop_ && part != titleStack_)
            continue;
        // The source's bounding corner lands on the offset. Without the window background: a part
        // paints its own only when it fills it live.
        const QRegion source = region.translated(-part->pos());
        part->render(&painter, part->pos() + source.boundingRect().topLeft(), source, QWidget::DrawChildren);
    }
    pictured_ += region;
}

void PaneWrapperViewController::applyCovering()
{
    const bool identity = covering_.isIdentity() && covering_.overlayAlpha <= 0.0;
    const bool shown = !(stackState_ == StackState::offscreenLeft || stackState_ == StackState::offscreenRight) || preventsHiding_;
    const bool live = identity && !pictureFrozen_;
    // A live pane is opaque, so Qt skips painting what lies under it (the covered pane's picture).
    setAutoFillBackground(live);
    if (live) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        coverSnapshot_->hide();
        dropPicture();
        containerView_->setVisible(shown);
        titleStack_->setVisible(shown);
        backdrop_->show();
        return;
    }
    if (!hasPicture() && shown && width() > 0 && height() > 0)
        startPicture(false);
    drawPictureInSight();
    // Unscaled, the opaque picture lies over the live screen, which keeps the pointer a pan follows
    // but is not painted; covered, the pane is only its picture, with nothing live around it.
    const bool coversLive = identity && hasPicture();
    // The picture and the base around it fill the pane, so nothing under it is painted.
    setAttribute(Qt::WA_OpaquePaintEvent, hasPicture());
    coverSnapshot_->setAttribute(Qt::WA_OpaquePaintEvent, hasPicture());
    containerView_->setVisible(coversLive && shown);
    titleStack_->setVisible(coversLive && shown);
    backdrop_->setVisible(coversLive && shown);
    coverSnapshot_->show();
    coverSnapshot_->raise();
    coverSnapshot_->update();
}

void PaneWrapperViewController::paintCovered(QPainter& painter)
{
    const QRectF bounds(0, 0, width(), height());
    const QImage& picture = coverSnapshot_->picture;
    const double dim = std::clamp(dimmingAlpha_, 0.0, 1.0) * std::max(0.0, covering_.overlayAlpha);
    // Shrunk about the centre and shifted, as a transform of the container would be.
    QRectF target(0, 0, bounds.width() * covering_.scale, bounds.height() * covering_.scale);
    target.moveCenter(bounds.center() + QPointF(covering_.translation, 0));
    if (covering_.scale != 1.0 || picture.isNull())
        painter.fillRect(bounds, baseColor_);
    if (dim > 0.0) {
        // Black under the picture drawn at the remaining opacity: the dimming in the same pass as the copy.
        if (baseColor_ != QColor(Qt::black) || (covering_.scale == 1.0 && !picture.isNull()))
            painter.fillRect(target, Qt::black);
        painter.setOpacity(1.0 - dim);
    }
    if (!picture.isNull()) {
        if (covering_.scale == 1.0)
            painter.drawImage(QPointF(std::round(target.left()), std::round(target.top())), picture);
        else
            painter.drawImage(target, picture, QRectF(picture.rect()));
    }
    painter.setOpacity(1.0);
    if (covering_.isIdentity() && covering_.overlayAlpha <= 0.0)
        return;
    // The covering pane's soft shadow falls on this one, whose right edge it lies against; a widget
    // cannot paint outside itself, so the covered pane draws it.
    QLinearGradient shadow(bounds.right() - 16.0, 0, bounds.right(), 0);
    shadow.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0));
    shadow.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.18f));
    painter.fillRect(QRectF(bounds.right() - 16.0, 0, 16.0, bounds.height()), shadow);
}

void PaneWrapperViewController::unplugViewController()
{
    if (didUnplug_)
        return;
    didUnplug_ = true;
    VeskKitCore::setTapAction(navigationBar_->backButton(), {});
    disconnect(scrollConnection_);
    observedScrollView_ = nullptr;
    if (viewController_) {
        setPaneConfiguration(viewController_, nullptr);
        setPaneNavigationController(viewController_, nullptr);
        disconnect(navigationItem(viewController_), nullptr, this, nullptr);
        disconnect(viewController_, nullptr, this, nullptr);
    }
}

} // namespace VeskKit
