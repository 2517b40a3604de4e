/*
 * Holds a hash of pane stacks keyed by destination and mirrors it in the stacked widget, so a
 * stack has to enter and leave both together. showStack fills the hash and picks the visible
 * stack; push and goBack act on that one, while pop searches them all. A resize recomputes one
 * shared pane count, which reaches the visible stack at once and a hidden one when it is next
 * shown. Moves of the pane strips cause a repaint, because the hint panel is drawn in whatever
 * width the panes leave.
 */
#include "Tolva/Window/PaneStacks.h"

#include "Tolva/Common/WindowServices.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Text/LibraryUI.h"

#include "VeskKit/Device/Device.h"
#include "VeskKit/Pane/PaneAttachments.h"
#include "VeskKit/Pane/PaneConfiguration.h"
#include "VeskKit/Pane/PaneDefaults.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKit/Pane/PaneWrapperViewController.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "TolvaUI/Theme/Theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace Tolva {

using VeskKit::PaneNavigationController;

// An exact multiple belongs to the larger count: with a minimum of 300, a width of 599 gives 1,
// 600 gives 2, 900 gives 3 and 1800 gives 4. Between 900 and 1800 the panes widen instead of
// multiplying.
int PaneStacks::panesPerScreenFor(double width, double minimumWidth)
{
    if (width < 2 * minimumWidth)
        return 1;
    if (width < 3 * minimumWidth)
        return 2;
    if (width < 6 * minimumWidth)
        return 3;
    return 4;
}

PaneStacks::PaneStacks(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("paneStacks"));
    // On the desktop a covered pane keeps its size and place; elsewhere it shrinks a little, centred.
    const double scale = VeskKit::Device::isMac() ? 1.0 : 0.98;
    // These defaults are static, not per stack, and are written only when they differ. The offset
    // is half of what the scaling takes away: 0.98 leaves 0.02, so 0.01 on each side keeps the
    // pane centred.
    if (VeskKit::PaneDefaults::pushedPaneScale() != scale)
        VeskKit::PaneDefaults::setPushedPaneScale(scale);
    if (VeskKit::PaneDefaults::pushedPaneOffset() != (1.0 - scale) * 0.5)
        VeskKit::PaneDefaults::setPushedPaneOffset((1.0 - scale) * 0.5);
}

PaneNavigationController* PaneStacks::current() const
{
    return qobject_cast<PaneNavigationController*>(currentWidget());
}

PaneNavigationController* PaneStacks::showStack(const QString& key, bool firstSection, const std::function<QWidget*()>& makeRoot)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // An unknown key gets a null entry here, and the reference lets the assignments below write
    // straight into the hash. Nothing may insert or remove keys while it is in use, makeRoot
    // included.
    PaneNavigationController*& stack = stacks_[key];
    if (stack && stack->viewController(0) && stack->viewController(0)->property(PageRoutes::renewOnShowProperty).toBool()) {
        // removeWidget does not delete the stack; deleteLater frees it from the event loop, so a
        // call made from inside the old page can still finish. The null then leads into the build
        // below.
        removeWidget(stack);
        stack->deleteLater();
        stack = nullptr;
    }
    if (!stack) {
        stack = new PaneNavigationController;
        stack->setObjectName(QStringLiteral("paneStack:") + key);
        stack->setBaseBackgroundColor(Qt::transparent);
        stack->setPaneCornerRadius(0);
        stack->setDimmingOpacity(0.08);
        stack->setCustomTopInset(LibraryUI::current().topContentInset);
        // Every page lays out its own header with its title and buttons; the pane's bar keeps only Back.
        stack->setScreensDrawOwnTitles(true);
        stack->setPanesPerScreen(panesPerScreen_);
        stack->stackView()->installEventFilter(this);
        addWidget(stack);
        QWidget* root = makeRoot();
        stack->pushViewController(root, false);
        if (VeskKit::PaneConfiguration* configuration = VeskKit::paneConfiguration(root)) {
            configuration->setUsesLargeTitle(!VeskKit::Device::isMac());
            configuration->setLargeTitleStyle(VeskKit::ScrollEffects::LargeTitleStyle::inline_);
            configuration->setLargeTitleFont(TypeStyles::semibold24().font());
            configuration->setInlineLargeTitleLeadingInset(firstSection ? 20 : 15);
            configuration->setShowsNavigationBarBackground(false);
        }
    }
    // Needed for a stack built earlier: a resize while it was hidden changed the count without
    // reaching it.
    stack->setPanesPerScreen(panesPerScreen_);
    setCurrentWidget(stack);
    update();
    return stack;
}

void PaneStacks::keepOnly(const QSet<QString>& keys)
{
    for (auto it = stacks_.begin(); it != stacks_.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        // The entry leaves the hash before its stack is released, so no lookup can find a dying
        // stack; erase returns the iterator to continue from. An empty set drops every stack.
        PaneNavigationController* stack = it.value();
        it = stacks_.erase(it);
        removeWidget(stack);
        stack->deleteLater();
    }
}

// Takes the page over: with no stack shown it is deleted here, so the caller must not rely on the
// pointer after the call.
void PaneStacks::push(QWidget* page)
{
    TOLVA_ASSERT_MAIN_THREAD();
    PaneNavigationController* stack = current();
    if (!page)
        return;
    if (!stack) {
        delete page; // nowhere to show it
        return;
    }
    // The window's focus, whether or not the window is active.
    if (const QWidget* focused = window()->focusWidget()) {
        // Focus outside the panes matches no wrapper and leaves the origin index as it was.
        for (int i = 0; i < stack->paneCount(); ++i)
            if (stack->wrapper(i)->isAncestorOf(focused))
                stack->programmaticPushOriginIndex = i;
    }
    stack->pushViewController(page, true);
}

bool PaneStacks::goBack()
{
    PaneNavigationController* stack = current();
    if (!stack || stack->viewControllerCount() <= 1)
        return false;
    // While panes lie hidden to the left, going back only scrolls. Otherwise the index passed is
    // the last pane that stays: of three panes, 3 - 2 = 1 keeps panes 0 and 1.
    if (stack->firstVisiblePaneIndex() >= 1) {
        stack->goBack();
    } else {
        stack->removePanes(stack->paneCount() - 2, true);
        emit stack->didGoBack();
    }
    return true;
}

bool PaneStacks::pop(const QWidget* page)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Climbs from the given widget to its parents until one is found in a stack, since the caller
    // may pass something nested inside the pushed page. Null gives false.
    for (const QWidget* widget = page; widget; widget = widget->parentWidget()) {
        for (PaneNavigationController* stack : std::as_const(stacks_)) {
            const std::optional<int> index = stack->index(widget);
            if (!index)
                continue;
            if (*index == 0)
                return false;
            // The pane goes later, with its wrapper: the page may be asking from inside its own call.
            stack->removePanes(*index - 1, true);
            // Scrolled past what is left, the stack would show nothing.
            const int lastStart = std::max(stack->paneCount() - stack->panesPerScreen(), 0);
            // Say five panes stand three per screen, scrolled to pane 2. Closing pane 3 leaves
            // three, so lastStart is 0 and the stack scrolls back from 2 to 0.
            if (stack->paneContainerOffsetProgress() > lastStart)
                stack->scrollToPane(lastStart, true);
            emit stack->didGoBack();
            return true;
        }
    }
    return false;
}

void PaneStacks::resizeEvent(QResizeEvent* event)
{
    QStackedWidget::resizeEvent(event);
    // The minimum depends on the platform: a 620-wide column holds two panes on the desktop (2 *
    // 300), but one elsewhere (2 * 320).
    const int panes = panesPerScreenFor(width(), VeskKit::Device::isMac() ? minimumPaneWidth : 320.0);
    if (panes == panesPerScreen_)
        return;
    panesPerScreen_ = panes;
    applyPanesPerScreen();
}

QRect PaneStacks::freeArea() const
{
    const PaneNavigationController* stack = current();
    if (!stack || stack->paneCount() == 0)
        return {};
    const QWidget* strip = stack->stackView();
    // The strip's right edge in this widget's coordinates: in a column 1000 wide, an edge at 600
    // leaves a free area 400 wide. A negative edge counts as 0.
    const int right = strip->mapTo(this, QPoint(strip->width(), 0)).x();
    if (right >= width())
        return {};
    return QRect(std::max(right, 0), 0, width() - std::max(right, 0), height());
}

bool PaneStacks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        update();
    return QStackedWidget::eventFilter(watched, event);
}

void PaneStacks::paintEvent(QPaintEvent*)
{
    const QRect free = freeArea();
    if (free.width() < minimumHintWidth)
        return;
    const Theme::Color& colors = Theme::current().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The extra half pixel centres the one-pixel pen on a pixel row, which keeps the dashes sharp.
    const QRectF panel = QRectF(free).adjusted(12.5, 12.5, -12.5, -12.5);
    painter.setPen(QPen(colors.separator, 1.0, Qt::DashLine));
    painter.setBrush(withAlpha(colors.text.primary, 0.03));
    painter.drawRoundedRect(panel, 12, 12);
    const QRectF text = panel.adjusted(24, 0, -24, 0);
    const QFont title = TypeStyles::semibold17().font();
    const int lineHeight = QFontMetrics(title).height();
    painter.setFont(title);
    painter.setPen(colors.text.secondary);
    // The title ends 4 above the panel's centre and the message starts 4 below it, so wrapped
    // lines grow downwards without touching the title.
    const QRectF titleRect(text.left(), text.center().y() - lineHeight - 4, text.width(), lineHeight);
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                     VeskKitCore::localizedString(QStringLiteral("Panes.Room.Title"), QStringLiteral("Localizable")));
    painter.setFont(font());
    painter.setPen(colors.text.tertiary);
    painter.drawText(QRectF(text.left(), text.center().y() + 4, text.width(), text.height() / 2 - 4), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     VeskKitCore::localizedString(QStringLiteral("Panes.Room.Message"), QStringLiteral("Localizable")));
}

void PaneStacks::applyPanesPerScreen()
{
    if (PaneNavigationController* stack = current())
        stack->setPanesPerScreen(panesPerScreen_);
}

} // namespace Tolva
