/*
 * Lays out a pane's bar: back button and left items at the leading edge, a title that takes the
 * remaining width, and right items at the end, with the buttons sitting in capsules. setItem()
 * only swaps the source; reloadItems() reads its title and buttons, builds the views through
 * viewFor() and then tints them. makeButton() and makeEffectContainer() enter what they make in
 * lists, which applyTint() and applyContainerBackgroundColor() walk later. The title label paints
 * its own text, so fading, sliding and scaling it never disturb the layout.
 */
#include "VeskKit/Bar/PaneNavigationBar.h"

#include "VeskKit/Bar/Symbols.h"
#include "VeskKit/Device/Device.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneConfiguration.h"
#include "VeskKit/Pane/ScrollEffects.h"

#include "VeskKitCore/Graphics/TypeStyle.h"
#include "VeskKitCoreUI/TapAction.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace VeskKit {

BarTitleLabel::BarTitleLabel(QWidget* parent) : QWidget(parent)
{
    // Clicks pass through the title until setTitleTapAction() gives it something to do.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    color_ = palette().color(QPalette::WindowText);
}

void BarTitleLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void BarTitleLabel::setTextColor(const QColor& color)
{
    color_ = color;
    update();
}

void BarTitleLabel::setOpacity(double opacity)
{
    opacity_ = opacity;
    update();
}

void BarTitleLabel::setTranslationY(double translation)
{
    translationY_ = translation;
    update();
}

// Only the painting is scaled. The size hints stay those of the unscaled text, so the bar is not
// laid out anew at each scroll step.
void BarTitleLabel::setScale(double scale)
{
    scale_ = scale;
    update();
}

double BarTitleLabel::naturalWidth() const
{
    return fontMetrics().horizontalAdvance(text_);
}

QSize BarTitleLabel::sizeHint() const
{
    return QSize(int(naturalWidth()) + 2, fontMetrics().height());
}

// A minimum width of zero lets the layout squeeze the title below its text's width; paintEvent()
// then elides it.
QSize BarTitleLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

void BarTitleLabel::paintEvent(QPaintEvent*)
{
    // A faded-out title paints nothing but keeps its place, so the buttons beside it do not move.
    if (opacity_ <= 0.0 || text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(std::clamp(opacity_, 0.0, 1.0));
    painter.setPen(color_);
    // Scaled about the leading edge's centre line, slid down by the translation.
    painter.translate(0, height() / 2.0 + translationY_);
    // Later painter calls act on a point first. With height 20, scale 1.5 and no translation, the
    // top edge goes from 0 to -10, then -15, then -5, while the centre at 10 stays at 10.
    painter.scale(scale_, scale_);
    painter.translate(0, -height() / 2.0);
    // Eliding happens in unscaled units: a width of 200 at scale 1.25 leaves room for 160, which
    // paints as 200. The lower bound of 0.01 prevents a division by zero.
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, int(width() / std::max(scale_, 0.01)));
    painter.drawText(QRectF(0, 0, width() / std::max(scale_, 0.01), height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void BarTitleLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapped)
        tapped();
}

// Used for the title and for text buttons alike, and as the resting size when the large title is
// scaled, so these stay in step.
double PaneNavigationBar::normalTitleFontSize()
{
    return Device::isMac() ? 15.0 : 17.0;
}

QSize PaneNavigationBar::buttonSize()
{
    return PaneConfiguration::NavBar::buttonSize();
}

// The fixed side of the back button's capsule and the least width of the others, so that a capsule
// with little in it is not narrower than the back button's.
double PaneNavigationBar::containerSide()
{
    return Device::isMac() ? 32.0 : 40.0;
}

PaneNavigationBar::PaneNavigationBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    inlineLargeTitleFont_ = VeskKitCore::systemFont(28, QFont::Bold);

    stackLayout_ = new QHBoxLayout(this);
    stackLayout_->setSpacing(10);
    stackLayout_->setContentsMargins(int(inlineLargeTitleLeadingInset_), 0, 15, 12);
    stackLayout_->setAlignment(Qt::AlignVCenter);

    leftStack_ = new QWidget(this);
    auto* leftLayout = new QHBoxLayout(leftStack_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(10);
    stackLayout_->addWidget(leftStack_);

    backButton_ = makeButton(QString(), symbolIcon(backSymbol_, resolvedTint()), BarButtonItem::Style::plain);
    backButton_->setAccessibleName(tr("Back"));
    buttons_.clear(); // the back button is tinted on its own

    titleLabel_ = new BarTitleLabel(this);
    titleLabel_->setFont(VeskKitCore::systemFont(normalTitleFontSize(), QFont::Medium));
    stackLayout_->addWidget(titleLabel_, 1);
    // The action is looked up at the click, so setTitleTapAction() can replace it without wiring
    // the label again.
    titleLabel_->tapped = [this] {
        if (titleTapAction_)
            titleTapAction_();
    };

    rightStack_ = new QWidget;
    auto* rightLayout = new QHBoxLayout(rightStack_);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);

    // Containers go in once: the wrapper places its bar once and never moves it.
    backButtonContainer_ = makeEffectContainer(backButton_);
    backButtonContainer_->setFixedSize(int(containerSide()), int(containerSide()));
    leftLayout->addWidget(backButtonContainer_);
    backButtonContainer_->setVisible(showsBackButton_);
    rightStackContainer_ = makeEffectContainer(rightStack_);
    stackLayout_->addWidget(rightStackContainer_);
    // The right capsule stays hidden until reloadItems() finds items for it. The left stack,
    // hidden below, is also shown by setShowsBackButton().
    rightStackContainer_->hide();
    leftStack_->setVisible(false);
    applyTint();
}

// What is on show does not change here; reloadItems() has to follow.
void PaneNavigationBar::setItem(NavigationItem* item)
{
    if (item == item_)
        return;
    disconnect(itemConnection_);
    item_ = item;
}

void PaneNavigationBar::reloadItems()
{
    titleLabel_->setText(item_ ? item_->title() : QString());
    if (!item_)
        return;
    buttons_.clear();
    rightStackContainer_->hide();

    const BarButtonItems& right = item_->rightBarButtonItems();
    if (!right.empty()) {
        rightStackContainer_->show();
        std::vector<QWidget*> views;
        for (const auto& entry : right)
            views.push_back(viewFor(entry));
        replaceArrangedSubviews(views, rightStack_);
        // The cast gives null for a custom view that is not a button, which is then measured by
        // its size hint like a group of several.
        auto* single = views.size() == 1 ? qobject_cast<QAbstractButton*>(views.front()) : nullptr;
        rightFixedWidth_ = single && !single->icon().isNull() && single->text().isEmpty();
        // A lone icon gets a capsule as wide as the back button's. Anything else gets its own
        // width but no less than that: off the Mac, a hint of 90 stays 90 and a hint of 20 becomes
        // 40.
        const int width = rightFixedWidth_ ? int(containerSide()) : rightStack_->sizeHint().width();
        rightStackContainer_->setFixedWidth(std::max(width, int(containerSide())));
    } else {
        // The capsule is already hidden; this also takes out the views left from the previous
        // items.
        replaceArrangedSubviews({}, rightStack_);
        rightFixedWidth_ = false;
    }

    leftStack_->show();
    const BarButtonItems& left = item_->leftBarButtonItems();
    if (left.empty()) {
        // The back button lives in the same stack, so the stack may only be hidden when that
        // button is not wanted either.
        if (!showsBackButton_)
            leftStack_->hide();
        applyTint();
        return;
    }
    // The comparison is by item object and order, not by content. An item edited in place keeps
    // its old button on this side; a new item object is needed to replace it.
    if (left == previousLeftBarButtonItems_) {
        applyTint();
        return;
    }
    previousLeftBarButtonItems_ = left;
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    // The new row is filled before the old capsule is dropped, so a custom view found in both
    // lists has moved here by the time the old one is deleted.
    for (const auto& entry : left)
        rowLayout->addWidget(viewFor(entry));
    // The old capsule goes for good, so the bar's list of capsules stays as long as what it shows.
    if (leftItemsContainer_) {
        effectContainers_.erase(std::remove(effectContainers_.begin(), effectContainers_.end(), leftItemsContainer_),
                                effectContainers_.end());
        leftItemsContainer_->hide();
        // Deletion is put off because the reload may come from a click on a button inside this
        // very capsule, which is still being handled.
        leftItemsContainer_->deleteLater();
    }
    leftItemsContainer_ = makeEffectContainer(row);
    leftItemsContainer_->setFixedWidth(std::max(row->sizeHint().width(), int(containerSide())));
    leftStack_->layout()->addWidget(leftItemsContainer_);
    applyTint();
}

// A custom view is handed back as it is, without the enabled state, accessible name or tint that
// made buttons get. If that view has been destroyed, its guarded pointer is null and an ordinary
// button is made from the item's other fields.
QWidget* PaneNavigationBar::viewFor(const std::shared_ptr<BarButtonItem>& entry)
{
    if (entry->customView)
        return entry->customView;
    PaneNavigationBarButton* button = makeButton(entry->title, entry->icon, entry->style);
    button->setEnabled(entry->isEnabled);
    // makeButton() has used the title as the accessible name, which is empty for an icon alone;
    // the item's own name replaces it when given.
    if (!entry->accessibleName.isEmpty())
        button->setAccessibleName(entry->accessibleName);
    if (entry->action) {
        // The button does not keep its item alive. During the click the locked pointer does, so an
        // action that replaces the bar's items does not destroy the function it is running in.
        std::weak_ptr<BarButtonItem> weak = entry;
        VeskKitCore::setTapAction(button, [weak](QAbstractButton&) {
            if (auto strong = weak.lock(); strong && strong->action)
                strong->action();
        });
    }
    return button;
}

// Empties the stack's layout and refills it in the given order. Views that stay are neither hidden
// nor given away, only added again, and the back button's capsule is never discarded.
void PaneNavigationBar::replaceArrangedSubviews(const std::vector<QWidget*>& views, QWidget* stack)
{
    QLayout* layout = stack->layout();
    while (QLayoutItem* entry = layout->takeAt(0)) {
        QWidget* widget = entry->widget();
        // Deleting the layout entry does not delete its widget, so the widget is read out first
        // and dealt with separately below.
        delete entry;
        if (!widget || widget == backButtonContainer_)
            continue;
        if (std::find(views.begin(), views.end(), widget) != views.end())
            continue;
        widget->hide();
        // A screen's own view stays the screen's; the bar's buttons go.
        if (qobject_cast<PaneNavigationBarButton*>(widget))
            widget->deleteLater();
        else
            widget->setParent(nullptr);
    }
    for (QWidget* view : views) {
        layout->addWidget(view);
        view->show();
    }
    // Drops cached sizes, so the size hint that reloadItems() reads next counts the new views.
    layout->invalidate();
}

// Turning the back button off leaves the left stack showing, as it may still hold left items;
// reloadItems() hides it when there are none.
void PaneNavigationBar::setShowsBackButton(bool shows)
{
    showsBackButton_ = shows;
    backButtonContainer_->setVisible(shows);
    if (shows)
        leftStack_->show();
}

void PaneNavigationBar::updateBackButtonImage()
{
    // The symbol's name is kept because applyTint() draws the icon again from it whenever the
    // colour changes.
    backSymbol_ = backActsAsClose_ ? QStringLiteral("xmark") : QStringLiteral("chevron.backward");
    backButton_->setIcon(symbolIcon(backSymbol_, resolvedTint()));
    backButton_->setAccessibleName(backActsAsClose_ ? tr("Close") : tr("Back"));
}

void PaneNavigationBar::setBackMuted(bool muted)
{
    isBackMuted_ = muted;
    backButtonContainer_->setMuted(muted);
}

// One colour serves title, buttons and back symbol: the one set for the title, or the palette's
// text colour if none is set.
QColor PaneNavigationBar::resolvedTint() const
{
    return titleTextColor_ ? *titleTextColor_ : palette().color(QPalette::WindowText);
}

void PaneNavigationBar::setTitleTextColor(std::optional<QColor> color)
{
    titleTextColor_ = std::move(color);
    titleLabel_->setTextColor(resolvedTint());
    applyTint();
}

void PaneNavigationBar::applyTint()
{
    const QColor tint = resolvedTint();
    auto tintButton = [&tint](QAbstractButton* button) {
        // Starts from the button's own palette so that only the two text roles change. Both are
        // set to the same tint.
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, tint);
        palette.setColor(QPalette::WindowText, tint);
        button->setPalette(palette);
    };
    for (const auto& button : buttons_) {
        if (button)
            tintButton(button);
    }
    tintButton(backButton_);
    // The symbol is drawn in a fixed colour, so a palette change alone would not recolour it.
    // Icons that came with bar items are left as given.
    backButton_->setIcon(symbolIcon(backSymbol_, tint));
    titleLabel_->setTextColor(tint);
}

void PaneNavigationBar::setTitleTapAction(std::function<void()> action)
{
    titleTapAction_ = std::move(action);
    // Without an action the label lets clicks through again instead of swallowing them.
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents, !titleTapAction_);
    titleLabel_->setCursor(titleTapAction_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Brings existing capsules up to the current colour; those made later receive it in
// makeEffectContainer().
void PaneNavigationBar::applyContainerBackgroundColor()
{
    for (const auto& container : effectContainers_) {
        if (container)
            container->setContainerBackgroundColor(containerBackgroundColor_);
    }
}

void PaneNavigationBar::setTitleHidden(bool hidden, bool animated, bool force)
{
    // Repeating the current state does nothing, so a running animation is not restarted; force
    // applies or plays it again regardless.
    if (hidden == isTitleHidden_ && !force)
        return;
    isTitleHidden_ = hidden;
    const double endOpacity = hidden ? 0.0 : 1.0;
    const double endShift = hidden ? 16.0 : 0.0;
    if (!animated) {
        titleLabel_->setOpacity(endOpacity);
        titleLabel_->setTranslationY(endShift);
        return;
    }
    // The animation starts from the opposite end state, not from what is on screen. Hiding goes
    // from opacity 1 and shift 0 to opacity 0 and shift 16; showing runs the other way, rising
    // from 16 below.
    const double startOpacity = 1.0 - endOpacity;
    const double startShift = hidden ? 0.0 : 16.0;
    titleLabel_->setOpacity(startOpacity);
    titleLabel_->setTranslationY(startShift);
    // The animation may outlast the label, so each step checks a guarded pointer and the lambda
    // captures only local values.
    QPointer<BarTitleLabel> label = titleLabel_;
    animateSpring(titleLabel_, 0.24, 1.0, [=](double progress) {
        if (!label)
            return;
        label->setOpacity(mix(startOpacity, endOpacity, progress));
        label->setTranslationY(mix(startShift, endShift, progress));
    });
}

void PaneNavigationBar::setInlineLargeTitleFont(const QFont& font)
{
    inlineLargeTitleFont_ = font;
    // Outside large-title mode, and on the Mac, the font is only remembered; resetTitleFont()
    // tests the same condition when it chooses.
    if (usesInlineLargeTitle_ && !Device::isMac())
        titleLabel_->setFont(font);
}

void PaneNavigationBar::setInlineLargeTitleLeadingInset(double inset)
{
    if (inset == inlineLargeTitleLeadingInset_)
        return;
    inlineLargeTitleLeadingInset_ = inset;
    QMargins margins = stackLayout_->contentsMargins();
    margins.setLeft(int(inset));
    stackLayout_->setContentsMargins(margins);
}

void PaneNavigationBar::resetTitleFont()
{
    if (usesInlineLargeTitle_ && !Device::isMac())
        titleLabel_->setFont(inlineLargeTitleFont_);
    else
        titleLabel_->setFont(VeskKitCore::systemFont(normalTitleFontSize(), QFont::Medium));
    // The scale belongs to the font that was showing. Left over, it would shrink or enlarge the
    // new one until the next scroll update.
    currentTitleScale_ = 1.0;
    titleLabel_->setScale(1.0);
}

void PaneNavigationBar::updateInlineTitleScale(double scrollOffset)
{
    if (!usesInlineLargeTitle_ || Device::isMac())
        return;
    // A font sized in points reports a pixel size of -1, so its point size is used instead. The
    // constructor's large font, or one set by the owner, can thus be of either kind.
    currentTitleScale_ = ScrollEffects::inlineTitleScale(scrollOffset, normalTitleFontSize(),
                                                         inlineLargeTitleFont_.pixelSize() > 0 ? inlineLargeTitleFont_.pixelSize()
                                                                                               : inlineLargeTitleFont_.pointSizeF(),
                                                         titleLabel_->width(), titleLabel_->naturalWidth(), false);
    titleLabel_->setScale(currentTitleScale_);
}

// An icon wins over a title: the text is then not shown and serves only as the accessible name,
// and the style, which only chooses the font weight, has no effect. Icon buttons have a fixed
// width, while text buttons take the width of their text and padding.
PaneNavigationBarButton* PaneNavigationBar::makeButton(const QString& title, const QIcon& icon, BarButtonItem::Style style)
{
    auto* button = new PaneNavigationBarButton(this);
    button->setFocusPolicy(Qt::TabFocus);
    const QSize size = buttonSize();
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setIconSize(QSize(17, 17));
        button->setFixedWidth(size.width());
    } else {
        button->setText(title);
        button->setFont(VeskKitCore::systemFont(normalTitleFontSize(),
                                                style == BarButtonItem::Style::done ? QFont::DemiBold : QFont::Normal));
        button->setStyleSheet(QStringLiteral("padding-left: 15px; padding-right: 15px;"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    button->setFixedHeight(size.height());
    button->setAccessibleName(title);
    // Listed so that applyTint() reaches the button; the constructor clears the list after making
    // the back button, which is tinted separately.
    buttons_.emplace_back(button);
    return button;
}

BarGlassEffectView* PaneNavigationBar::makeEffectContainer(QWidget* content)
{
    auto* container = new BarGlassEffectView(content, this);
    // Given at once because applyContainerBackgroundColor() only reaches capsules already in the
    // list.
    container->setContainerBackgroundColor(containerBackgroundColor_);
    if (container->isFloating())
        container->setFloating(false, false);
    effectContainers_.emplace_back(container);
    return container;
}

} // namespace VeskKit
