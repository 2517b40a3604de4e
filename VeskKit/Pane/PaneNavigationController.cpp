/*
 * Runs a horizontal strip of panes, each wrapping one screen, inside a container that clips it.
 * Positions and states follow from offset_, counted in panes: pans, springs and direct jumps write
 * it and then call applyContainerOffset, which moves the strip, hands the panes their states and
 * completes the pictures shown while moving. Input comes through an application-wide event filter
 * that turns sideways drags and wheel gestures into panBegan, panChanged and panEnded, and a
 * released pan continues as a scroll. A push cuts the stack after its origin pane and appends the
 * new one; goBackFrom can leave a removal pending until the scroll has settled.
 */
#include "VeskKit/Pane/PaneNavigationController.h"

#include "VeskKit/Device/Device.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneAttachments.h"
#include "VeskKit/Pane/PaneWrapperViewController.h"

#include "VeskKitCoreUI/TapAction.h"
#include "VeskKitCoreUI/WindowHelpers.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QScrollBar>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace VeskKit {

namespace {

// A drag has to go this far sideways before it becomes a pan, so clicks and vertical drags stay theirs.
constexpr double panSlop = 8.0;

// Reads the number before the comma: "iPhone14,2" becomes "14,2" and gives 14. An identifier that
// does not start with a number after the prefix is removed falls back to 13, which takes the upper
// branch in deviceCornerRadius.
int modelMajor()
{
    QString model = Device::modelIdentifier();
    model.remove(QStringLiteral("iPhone"));
    bool ok = false;
    const int major = model.section(QLatin1Char(','), 0, 0).toInt(&ok);
    return ok ? major : 13;
}

} // namespace

PaneNavigationController::PaneNavigationController(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The container keeps the size of this widget and clips the strip, which is as wide as all its
    // panes together and slides inside it.
    containerView_ = new QWidget(this);
    stackView_ = new QWidget(containerView_);
    debugContainer_ = new QLabel(this);
    debugContainer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    debugContainer_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,160); color: white; padding: 6px;"));
    debugContainer_->hide();
    // Mouse and wheel events go to the widgets inside the panes, so the filter sits on the
    // application to see them before those widgets do.
    qApp->installEventFilter(this);
    wheelEndTimer_.setSingleShot(true);
    // Some wheel devices report no end phase. Each wheel step restarts this timer, so 120 ms
    // without one ends the pan in place of the missing event.
    wheelEndTimer_.setInterval(120);
    connect(&wheelEndTimer_, &QTimer::timeout, this, [this] {
        if (wheelPanning_) {
            wheelPanning_ = false;
            panEnded(sampledVelocity());
        }
    });
    clock_.start();
    // Keyboard focus moving into a pane brings that pane into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !containerView_->isAncestorOf(now))
            return;
        for (int i = 0; i < paneCount(); ++i) {
            if (wrappers_[size_t(i)]->isAncestorOf(now)) {
                revealPane(i, true);
                return;
            }
        }
    });
}

PaneNavigationController::~PaneNavigationController()
{
    qApp->removeEventFilter(this);
    stopRunningAnimation();
}

void PaneNavigationController::setPanesPerScreen(int panes)
{
    panes = std::max(1, panes);
    if (panes == panesPerScreen_)
        return;
    panesPerScreen_ = panes;
    layoutPanes();
}

void PaneNavigationController::setFirstPaneFullWidth(bool full)
{
    if (full == isFirstPaneFullWidth_)
        return;
    isFirstPaneFullWidth_ = full;
    layoutPanes();
}

void PaneNavigationController::setDimmingOpacity(double opacity)
{
    if (opacity == dimmingOpacity_)
        return;
    // Kept as well as applied, because configureWrapper gives the stored value to panes pushed
    // later.
    dimmingOpacity_ = opacity;
    for (PaneWrapperViewController* wrapper : wrappers_)
        wrapper->setDimmingAlpha(opacity);
}

void PaneNavigationController::setPaneCornerRadius(double radius)
{
    if (radius == paneCornerRadius_)
        return;
    paneCornerRadius_ = radius;
    for (PaneWrapperViewController* wrapper : wrappers_)
        wrapper->setCornerRadius(radius);
}

void PaneNavigationController::setDebugEnabled(bool enabled)
{
    isDebugEnabled_ = enabled;
    debugContainer_->setVisible(enabled);
    if (enabled)
        static_cast<QLabel*>(debugContainer_)->setText(debugText_);
}

void PaneNavigationController::setDebugText(const QString& text)
{
    if (text == debugText_)
        return;
    // The text is stored even while the label is hidden, so that enabling it shows the latest
    // state. The comparison above spares the label a new layout on frames that change nothing.
    debugText_ = text;
    if (isDebugEnabled_) {
        auto* label = static_cast<QLabel*>(debugContainer_);
        label->setText(text);
        label->adjustSize();
    }
}

int PaneNavigationController::firstVisiblePaneIndex() const
{
    return PaneGeometry::firstVisibleIndex(offset_);
}

int PaneNavigationController::lastVisiblePaneIndex() const
{
    return PaneGeometry::lastVisibleIndex(offset_, panesPerScreen_, paneCount());
}

std::vector<QWidget*> PaneNavigationController::visibleViewControllers() const
{
    std::vector<QWidget*> screens;
    // The lower bound is clamped because a strip pulled past its left end has first index -1. An
    // empty stack has last index -1, so the loop does not run.
    for (int i = std::max(0, firstVisiblePaneIndex()); i <= lastVisiblePaneIndex(); ++i)
        screens.push_back(viewController(i));
    return screens;
}

QWidget* PaneNavigationController::topViewController() const
{
    return viewController(lastVisiblePaneIndex());
}

QWidget* PaneNavigationController::viewController(int index) const
{
    const PaneWrapperViewController* w = wrapper(index);
    return w ? w->viewController() : nullptr;
}

PaneWrapperViewController* PaneNavigationController::wrapper(int index) const
{
    if (index < 0 || index >= paneCount())
        return nullptr;
    return wrappers_[size_t(index)];
}

std::optional<int> PaneNavigationController::index(const QWidget* screen) const
{
    for (int i = 0; i < paneCount(); ++i) {
        if (screen && wrappers_[size_t(i)]->viewController() == screen)
            return i;
    }
    return std::nullopt;
}

void PaneNavigationController::setActivePaneIndex(int index)
{
    if (index == activePaneIndex_)
        return;
    activePaneIndex_ = index;
    if (activePaneDidChange)
        activePaneDidChange(index);
}

double PaneNavigationController::paneWidthNow() const
{
    return PaneGeometry::paneWidth(containerView_->width(), panesPerScreen_);
}

void PaneNavigationController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    containerView_->setGeometry(rect());
    debugContainer_->move(8, 8);
    layoutPanes();
}

void PaneNavigationController::layoutPanes()
{
    const double width = containerView_->width();
    const double w = paneWidthNow();
    const int height = containerView_->height();
    double x = 0.0;
    for (int i = 0; i < paneCount(); ++i) {
        const bool full = panesPerScreen_ == 1 || (i == 0 && isFirstPaneFullWidth_);
        const double paneWidth = full ? width : w;
        // Both edges are rounded and the width is their difference, so neighbours meet without a
        // gap or overlap. With panes of 333.33 points the second runs from 333 to 667 and is 334
        // wide, where rounding the width by itself would give 333.
        wrappers_[size_t(i)]->setGeometry(int(std::lround(x)), 0, int(std::lround(x + paneWidth)) - int(std::lround(x)), height);
        x += paneWidth;
    }
    stackView_->resize(int(std::ceil(x)), height);
    applyContainerOffset();
}

// Has to run after each change of offset_ for the change to show. The strip moves first and the
// states follow, because completePictures reads both the strip's new position and the panes' new
// states. The states set here are those of a strip in motion; a caller that has arrived calls
// updatePaneStates(true) afterwards.
void PaneNavigationController::applyContainerOffset()
{
    stackView_->move(int(std::lround(-paneWidthNow() * offset_)), 0);
    updatePaneStates(false);
    completePictures();
}

void PaneNavigationController::completePictures()
{
    // A pane shown as its picture draws the part of it the move brings into sight, and ahead of the move
    // the part an eighth of a pane further would show, a little each frame.
    std::vector<PaneGeometry::PaneState> ahead;
    int shift = 0;
    for (size_t i = 0; i < wrappers_.size(); ++i) {
        PaneWrapperViewController* w = wrappers_[i];
        if (!w->hasPicture())
            continue;
        // Worked out once per call, and only when some pane shows a picture and the direction is
        // known. Without a direction, ahead stays empty and the panes are asked for no part in
        // advance.
        if (ahead.empty() && aheadDirection_ != 0) {
            std::vector<StackState> old;
            for (const PaneWrapperViewController* each : wrappers_)
                old.push_back(each->stackState());
            const double aheadOffset = offset_ + aheadDirection_ * 0.125;
            ahead = PaneGeometry::paneStates(aheadOffset, panesPerScreen_, paneCount(), false, old);
            // The distance the strip still has to travel to the offset ahead: with panes of 400
            // points and a move to higher indices, it is -50.
            shift = int(std::lround(-paneWidthNow() * aheadOffset)) - stackView_->x();
        }
        const QRect next = i < ahead.size() ? w->pictureRectSeen(shift, w->coveringFor(ahead[i].appearingProgress)) : QRect();
        w->completePicture(next);
    }
}

void PaneNavigationController::updatePaneStates(bool final)
{
    // Collected before any pane is changed, since paneStates compares old with new to find the
    // pane that has just gone off to the left.
    std::vector<StackState> old;
    old.reserve(wrappers_.size());
    for (const PaneWrapperViewController* w : wrappers_)
        old.push_back(w->stackState());
    const std::vector<PaneGeometry::PaneState> states =
        PaneGeometry::paneStates(offset_, panesPerScreen_, paneCount(), final, old);

    // These values repeat the rules of paneStates for the debug text; the states applied below
    // come from the call above.
    const int left = int(std::floor(offset_));
    const int e = std::max(left, 0);
    const int r = left + panesPerScreen_;
    int right = -1;
    if (r != e && r < paneCount())
        right = r;
    setDebugText(QStringLiteral("isFinal: %1 \nactualPanesPerScreen: %2 \npaneContainerOffsetProgress: %3 \n"
                                "transitioningLeftIndex: %4 \nproposedTransitioningRight: %5 \ntransitioningRight: %6 \n"
                                "currentProgress: %7")
                     .arg(final ? QStringLiteral("true") : QStringLiteral("false"))
                     .arg(panesPerScreen_)
                     .arg(offset_)
                     .arg(e)
                     .arg(r)
                     .arg(right)
                     .arg(offset_ - e));

    for (size_t i = 0; i < states.size(); ++i) {
        PaneWrapperViewController* w = wrappers_[i];
        // Set before the state, so that it is already in force when a pane is told it has gone
        // offscreen.
        w->setPreventsHiding(states[i].preventsHiding);
        w->setStackState(states[i].state);
        w->setAppearingProgress(states[i].appearingProgress);
        setBackActsAsClose(w, states[i].backActsAsClose);
    }
}

void PaneNavigationController::setBackActsAsClose(PaneWrapperViewController* w, bool close)
{
    PaneNavigationBar* bar = w->navigationBar();
    // This runs for each pane on each frame of a move, so the button image is renewed only when
    // the rule changes.
    if (bar->backActsAsClose() == close)
        return;
    bar->setBackActsAsClose(close);
    bar->updateBackButtonImage();
}

void PaneNavigationController::setPicturesFrozen(bool frozen)
{
    for (PaneWrapperViewController* w : wrappers_)
        w->setPictureFrozen(frozen);
}

void PaneNavigationController::stopRunningAnimation()
{
    if (runningAnimator_) {
        runningAnimator_->stop();
        runningAnimator_ = nullptr;
    }
}

void PaneNavigationController::scrollToPane(int index, bool animated)
{
    const double target = PaneGeometry::scrollTarget(index, panesPerScreen_, paneCount());
    stopRunningAnimation();
    // A move to a pane that was to leave keeps it.
    if (removeAfterScroll_ && index > *removeAfterScroll_)
        removeAfterScroll_.reset();
    if (!animated || animationDurationScale() <= 0.0) {
        offset_ = target;
        applyContainerOffset();
        // Must follow applyContainerOffset, which has just set the states of a moving strip; this
        // pass replaces them with the settled ones. Pending removals come last, when the strip no
        // longer needs the panes that are leaving.
        updatePaneStates(true);
        paintsBase_ = false;
        setPicturesFrozen(false);
        update();
        removePanesGoneBack();
        return;
    }
    // While the strip moves, covered panes shrink and the ends can be pulled inwards, so the base
    // colour is painted behind them.
    paintsBase_ = true;
    update();
    const double from = offset_;
    aheadDirection_ = target > from ? 1 : target < from ? -1 : 0;
    // The animator holds these callbacks, so they check through a guarded pointer that the
    // controller still exists.
    QPointer<PaneNavigationController> self = this;
    runningAnimator_ = animateSpring(
        this, 0.52, 1.0,
        [self, from, target](double progress) {
            if (!self)
                return;
            self->offset_ = mix(from, target, progress);
            self->applyContainerOffset();
        },
        [self, target] {
            if (!self)
                return;
            self->runningAnimator_ = nullptr;
            // Set to the target itself, so the strip rests on a whole pane whatever progress the
            // last step reported.
            self->offset_ = target;
            self->applyContainerOffset();
            self->updatePaneStates(true);
            self->paintsBase_ = false;
            self->setPicturesFrozen(false);
            self->update();
            self->removePanesGoneBack();
        });
}

void PaneNavigationController::removePanesGoneBack()
{
    if (!removeAfterScroll_)
        return;
    const int last = *removeAfterScroll_;
    // Cleared before the removal, so that one request is carried out once.
    removeAfterScroll_.reset();
    removePanes(last, true);
}

void PaneNavigationController::revealPane(int index, bool animated)
{
    if (index < 0 || index >= paneCount())
        return;
    int target = index;
    if (index >= firstVisiblePaneIndex()) {
        if (index <= lastVisiblePaneIndex())
            return;
        // A pane beyond the right edge becomes the rightmost visible one: pane 4 with two per
        // screen scrolls to 3. A pane to the left becomes the first visible, and one even partly
        // in sight causes no move.
        target = index - panesPerScreen_ + 1;
    }
    scrollToPane(target, animated);
}

std::optional<int> PaneNavigationController::paneAt(QPointF point) const
{
    const QPointF inStrip = point - QPointF(stackView_->pos()) - QPointF(containerView_->pos());
    std::optional<int> found;
    for (int i = 0; i < paneCount(); ++i) {
        if (QRectF(wrappers_[size_t(i)]->geometry()).contains(inStrip)) {
            // QRectF counts its edges as inside, so a point exactly on the border of two panes
            // lies in both. Such a point belongs to no pane, and a push then starts from the last
            // visible one.
            if (found)
                return std::nullopt;
            found = i;
        }
    }
    return found;
}

// Chooses the pane the push starts from, then either scrolls to the next pane, if that already
// shows the screen or equal content, or replaces what follows. With panes 0 to 3 and a tap in pane
// 1, panes 2 and 3 are discarded and the screen becomes the new pane 2.
void PaneNavigationController::pushViewController(QWidget* screen, bool animated)
{
    if (!screen)
        return;
    int origin = 0;
    if (programmaticPushOriginIndex) {
        // The requested origin is clamped to the stack and used for one push only; the next push
        // goes by the last tap again.
        origin = std::max(0, std::min(paneCount() - 1, *programmaticPushOriginIndex));
        programmaticPushOriginIndex.reset();
    } else {
        const std::optional<int> touched = paneAt(lastTapLocation_);
        origin = touched ? *touched : lastVisiblePaneIndex();
    }

    if (QWidget* next = viewController(origin + 1)) {
        const auto* equatable = dynamic_cast<const PaneContentEquatable*>(screen);
        if (next == screen || (equatable && equatable->isSameContent(next))) {
            scrollToPane(origin + 1, true);
            return;
        }
    }
    // A screen pushed again from an earlier pane leaves its old pane before that pane is discarded.
    if (const std::optional<int> existing = index(screen); existing && *existing > origin) {
        screen->hide();
        screen->setParent(nullptr);
    }
    removePanes(origin, false);
    setPaneNavigationController(screen, this);

    auto* w = new PaneWrapperViewController(screen, stackView_);
    wrappers_.push_back(w);
    w->setObjectName(QCoreApplication::organizationDomain() + QStringLiteral(".kit.pane.") + QString::number(paneCount() - 1));
    const int firstVisible = int(std::floor(offset_));
    setBackActsAsClose(w, panesPerScreen_ != 1 && origin + 1 != firstVisible);
    w->setModal(false);
    // Runs after the wrapper has joined the list, because the Back button is shown by the pane
    // count with the new pane included.
    configureWrapper(w);
    layoutPanes();
    // Qt keeps a child added to a visible parent hidden until it is shown. Laying out first means
    // it appears at its place in the strip.
    w->show();

    scrollToPane(paneCount() - 1, animated);
    // Called directly, since setActivePaneIndex stays silent for an unchanged index and a push
    // puts new content beside the active pane without changing that index.
    if (activePaneDidChange)
        activePaneDidChange(activePaneIndex_);
    emit didShow(screen);
}

void PaneNavigationController::configureWrapper(PaneWrapperViewController* w)
{
    PaneNavigationBar* bar = w->navigationBar();
    bar->setShowsBackButton(paneCount() > 1);
    // The tap action is stored with the button, so both ends are guarded: either may be gone when
    // it fires.
    QPointer<PaneNavigationController> self = this;
    QPointer<PaneWrapperViewController> guarded = w;
    VeskKitCore::setTapAction(bar->backButton(), [self, guarded](QAbstractButton&) {
        if (self && guarded)
            self->backAction(guarded);
    });
    w->setDimmingAlpha(dimmingOpacity_);
    w->setBaseColor(baseBackgroundColor_);
    w->setCustomTopInset(customTopInset_);
    w->setDrawsOwnTitle(screensDrawOwnTitles_);
    const QWidget* window = VeskKitCore::activeKeyWindow();
    const std::optional<double> windowWidth = window ? std::optional<double>(window->width()) : std::nullopt;
    // On a compact screen the radius comes from the table by window width, and 0 results when
    // there is no key window; elsewhere the configured radius applies.
    const double radius = Device::isCompactScreen() ? PaneGeometry::deviceCornerRadius(windowWidth, modelMajor())
                                                    : paneCornerRadius_;
    w->setCornerRadius(radius);
}

void PaneNavigationController::backAction(PaneWrapperViewController* w)
{
    if (w->navigationBar()->backActsAsClose()) {
        const auto found = std::find(wrappers_.begin(), wrappers_.end(), w);
        const int b = found == wrappers_.end() ? -1 : int(found - wrappers_.begin());
        const int first = int(std::floor(offset_));
        if (b > 0 && b != first) {
            // Closing drops this pane and those to its right at once, without waiting for a
            // scroll.
            removePanes(b - 1, true);
            // Refills the screen when the closed pane was second in sight. With two per screen at
            // offset 1, closing pane 2 leaves two panes and scrolls to 0. For pane 1 the strip is
            // already at the start.
            if (b != 1 && panesPerScreen_ > 1 && first == b - 1)
                scrollToPane(std::max(paneCount() - panesPerScreen_, 0), true);
            emit didGoBack();
            return;
        }
    }
    // A stack that pops leaves the pane whose Back was pressed, even while it is still sliding in.
    if (removesPanesGoneBack_) {
        const auto found = std::find(wrappers_.begin(), wrappers_.end(), w);
        if (found != wrappers_.end()) {
            goBackFrom(int(found - wrappers_.begin()));
            return;
        }
    }
    popViewController(true);
}

QWidget* PaneNavigationController::popViewController(bool)
{
    return goBackFrom(int(std::floor(offset_)));
}

QWidget* PaneNavigationController::goBackFrom(int i)
{
    // Pane 0 has nothing before it, so going back from the root does nothing and emits nothing.
    if (i < 1 || i >= paneCount())
        return nullptr;
    if (removesPanesGoneBack_) {
        // Set before the scroll, because a scroll without animation removes the panes within that
        // same call. The scroll goes to this very index, so it does not cancel the request.
        removeAfterScroll_ = i - 1;
        setActivePaneIndex(i - 1);
        QWidget* focus = QApplication::focusWidget();
        // Focus inside the leaving pane is handed to the screen that stays; otherwise Qt would
        // pick a widget itself once the pane is hidden.
        if (QWidget* shown = viewController(i - 1); shown && focus && wrappers_[size_t(i)]->isAncestorOf(focus))
            shown->setFocus(Qt::OtherFocusReason);
    }
    scrollToPane(i - 1, true);
    emit didGoBack();
    return viewController(i);
}

void PaneNavigationController::popToRootViewController(bool, bool removingPanes)
{
    scrollToPane(0, true);
    if (removingPanes)
        removePanes(0, false);
    emit didGoBack();
}

// Keeps panes 0 to after and drops the rest from the end, so the kept indices do not shift; -1
// empties the stack.
void PaneNavigationController::removePanes(int after, bool clearingSelection)
{
    after = std::max(after, -1);
    while (paneCount() > after + 1) {
        PaneWrapperViewController* w = wrappers_.back();
        // Taken off the list before it is hidden: hiding can move the keyboard focus, and the
        // focus handler must not find a departing pane to reveal.
        wrappers_.pop_back();
        w->unplugViewController();
        w->hide();
        w->setParent(nullptr);
        // Deletion waits for the event loop, since this can be running inside a tap on the
        // wrapper's own Back button.
        w->deleteLater();
    }
    if (clearingSelection && paneCount() > 0)
        clearSelection(viewController(paneCount() - 1));
    layoutPanes();
}

bool PaneNavigationController::isPannableTarget(QWidget* target) const
{
    // Climbs from the pressed widget to the controller, so a press on a child of such a control
    // counts as well. Scroll bars are included, being sliders in Qt.
    for (QWidget* widget = target; widget && widget != this; widget = widget->parentWidget()) {
        if (qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
            return false;
        if (QString::fromLatin1(widget->metaObject()->className()).contains(QLatin1String("Reorder")))
            return false;
    }
    return true;
}

void PaneNavigationController::recordSample(double x)
{
    const qint64 now = clock_.elapsed();
    samples_.emplace_back(now, x);
    // Samples older than 100 ms are dropped so that the speed reflects the latest movement, but
    // two are always kept once there, as a velocity needs both.
    while (samples_.size() > 2 && now - samples_.front().first > 100)
        samples_.pop_front();
}

double PaneNavigationController::sampledVelocity() const
{
    if (samples_.size() < 2)
        return 0.0;
    const auto& first = samples_.front();
    const auto& last = samples_.back();
    const double seconds = double(last.first - first.first) / 1000.0;
    if (seconds <= 0.0)
        return 0.0;
    // A pause before the release is no flick.
    if (clock_.elapsed() - last.first > 80)
        return 0.0;
    // A move from 10 to 60 within 100 ms gives 500 points per second, above flickSpeed. Only
    // differences count, so pointer positions and wheel totals both serve, provided the samples
    // are cleared between gestures.
    return (last.second - first.second) / seconds;
}

void PaneNavigationController::panBegan(double velocity)
{
    // A refused pan leaves panning_ false; callers look at that flag to learn whether the pan
    // began.
    if (!isPanEnabled_ || paneCount() == 0 || (disablesPanIfSinglePane_ && paneCount() == 1))
        return;
    // Stopped before offset_ is read, so that the pan starts where the strip has got to and no
    // later spring step overwrites it.
    stopRunningAnimation();
    panning_ = true;
    panInitialOffset_ = offset_;
    panInitialVelocity_ = velocity;
    panTranslation_ = 0.0;
    aheadDirection_ = velocity > 0.0 ? -1 : velocity < 0.0 ? 1 : 0;
    // The panes do not change while the finger moves them: each frame moves their pictures only. A pane
    // in sight is copied from the window, once the window's pending paints are done so that the copy is
    // the pane as it is now; a pane the pan reveals is drawn a strip at a time as it comes into sight.
    if (QWidget* top = window(); top->isVisible())
        QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
    // One neighbour on either side is included, since the drag may bring it into sight in either
    // direction.
    const int first = std::max(0, firstVisiblePaneIndex() - 1);
    const int last = std::min(paneCount() - 1, lastVisiblePaneIndex() + 1);
    for (int i = first; i <= last; ++i)
        wrappers_[size_t(i)]->takePicture();
    setPicturesFrozen(true);
    paintsBase_ = true;
    update();
}

void PaneNavigationController::panChanged(double translation)
{
    if (!panning_)
        return;
    panTranslation_ = translation;
    // A move to the right goes back.
    if (translation != 0.0)
        aheadDirection_ = translation > 0.0 ? -1 : 1;
    // Computed from the starting offset and the whole translation each time. Adding steps to
    // offset_ would damp an already damped offset again when dragging past an end.
    offset_ = PaneGeometry::panOffset(panInitialOffset_, translation, paneWidthNow(), paneCount());
    applyContainerOffset();
}

void PaneNavigationController::panEnded(double velocity)
{
    if (!panning_)
        return;
    panning_ = false;
    const int destination = PaneGeometry::panDestination(offset_, panInitialOffset_, velocity, panInitialVelocity_, paneCount());
    scrollToPane(destination, true);
    // Compared with the offset at the start, so a pan that returns to where it began announces
    // nothing.
    if (destination > panInitialOffset_)
        emit didShow(topViewController());
    else if (destination < panInitialOffset_)
        emit didGoBack();
}

bool PaneNavigationController::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::Wheel)
        return false;
    // Application filters also see events addressed to window objects, which are not widgets and
    // fail this cast.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || !containerView_->isAncestorOf(target) || !target->isVisible())
        return false;

    if (type == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->pixelDelta();
        // Momentum is swallowed while a wheel pan runs, so inertia does not push the strip; at
        // other times it goes on to the content.
        if (wheel->phase() == Qt::ScrollMomentum)
            return wheelPanning_;
        if (wheel->phase() == Qt::ScrollEnd) {
            if (!wheelPanning_)
                return false;
            wheelEndTimer_.stop();
            wheelPanning_ = false;
            panEnded(sampledVelocity());
            return true;
        }
        // A pan has to start mostly sideways, but once it runs, steps that lean vertical still
        // belong to it.
        if (delta.isNull() || (!wheelPanning_ && std::abs(delta.x()) <= std::abs(delta.y())))
            return false;
        if (!wheelPanning_) {
            // Content that scrolls sideways itself (a pager, a wide table) keeps the scroll.
            for (QWidget* widget = target; widget && widget != this; widget = widget->parentWidget()) {
                auto* area = qobject_cast<QAbstractScrollArea*>(widget);
                if (area && area->horizontalScrollBar()->maximum() > 0)
                    return false;
            }
            samples_.clear();
            panBegan(0.0);
            if (!panning_)
                return false;
            wheelPanning_ = true;
            // The first movement tells which way the pan began.
            panInitialVelocity_ = delta.x() * 60.0;
        }
        // Wheel events carry steps rather than positions, so they are summed; panBegan has set the
        // sum to 0.
        panTranslation_ += delta.x();
        recordSample(panTranslation_);
        panChanged(panTranslation_);
        wheelEndTimer_.start();
        return true;
    }

    auto* mouse = static_cast<QMouseEvent*>(event);
    // Mapped to the controller's own coordinates, because the widget under the pointer moves along
    // with the strip.
    const QPointF position = mapFromGlobal(mouse->globalPosition());
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        lastTapLocation_ = position;
        if (const std::optional<int> pane = paneAt(position))
            setActivePaneIndex(*pane);
        pressTracking_ = isPannableTarget(target);
        pressPosition_ = position;
        pressTarget_ = target;
        samples_.clear();
        recordSample(position.x());
        // The press is passed on, so that buttons and fields in the pane still react to it.
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        recordSample(position.x());
        const QPointF moved = position - pressPosition_;
        // Both tests must hold: a move of 10 across and 8 down starts a pan (10 > 9.6), while 10
        // across and 9 down does not (10 < 10.8).
        if (!panning_ && pressTracking_ && std::abs(moved.x()) > panSlop && std::abs(moved.x()) > std::abs(moved.y()) * 1.2) {
            panBegan(sampledVelocity());
            // Cleared even if the pan was refused, so one press makes one attempt.
            pressTracking_ = false;
        }
        if (panning_) {
            panChanged(moved.x());
            return true;
        }
        return false;
    }
    // Release.
    pressTracking_ = false;
    if (panning_ && mouse->button() == Qt::LeftButton) {
        recordSample(position.x());
        panEnded(sampledVelocity());
        return true;
    }
    return false;
}

void PaneNavigationController::keyPressEvent(QKeyEvent* event)
{
    // At the first pane the key goes to the base class, which ignores it and so lets a parent
    // widget act on it.
    if (event->key() == Qt::Key_Escape && firstVisiblePaneIndex() >= 1) {
        popViewController(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PaneNavigationController::paintEvent(QPaintEvent*)
{
    // At rest nothing is painted here; the flag is set when a move starts and cleared when the
    // strip settles.
    if (!paintsBase_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), baseBackgroundColor_);
}

} // namespace VeskKit
