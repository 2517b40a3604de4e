/*
 * Shows a centred icon, a title, a body and a set of action buttons. Buttons are not updated in
 * place: rebuildActionButtons() discards the old ones and creates new ones from actions_. Colours,
 * including the icon's tint, are applied in themeDidChange(), which the icon, platter and action
 * setters call after storing their value. The button layout itself serves as the list of live
 * buttons for fonts and colours.
 */
#include "TolvaUI/Views/PlayerEmptyStateView.h"

#include "TolvaUI/Controls/HighlightEffectButton.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Resources/ModuleImages.h"
#include "TolvaUI/Theme/DeviceTraits.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

namespace Tolva {

PlayerEmptyStateView::PlayerEmptyStateView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(8);
    iconView_ = new QLabel(this);
    iconView_->setAlignment(Qt::AlignCenter);
    titleLabel_ = new QLabel(this);
    // Plain text format shows any markup in the string literally.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setWordWrap(true);
    bodyLabel_ = new QLabel(this);
    bodyLabel_->setTextFormat(Qt::PlainText);
    bodyLabel_->setAlignment(Qt::AlignCenter);
    bodyLabel_->setWordWrap(true);
    // A separate host lets the buttons be centred as one group.
    actionHost_ = new QWidget(this);
    actionStack_ = new QBoxLayout(QBoxLayout::LeftToRight, actionHost_);
    actionStack_->setContentsMargins(0, 8, 0, 0);
    actionStack_->setSpacing(10);
    layout->addWidget(iconView_);
    layout->addWidget(titleLabel_);
    layout->addWidget(bodyLabel_);
    layout->addWidget(actionHost_, 0, Qt::AlignHCenter);
    // Has to come after the labels and the button layout exist, because it ends in
    // themeDidChange(), which uses them all.
    rebuildActionButtons();
    applyFonts();
}

void PlayerEmptyStateView::setIcon(const QString& name)
{
    icon_ = name;
    themeDidChange();
}

void PlayerEmptyStateView::setTitle(const QString& title)
{
    titleLabel_->setText(title);
}

void PlayerEmptyStateView::setBody(const QString& body)
{
    bodyLabel_->setText(body);
}

void PlayerEmptyStateView::setActions(std::vector<Action> actions)
{
    actions_ = std::move(actions);
    rebuildActionButtons();
}

void PlayerEmptyStateView::setButtonPlatterColor(const std::optional<QColor>& color)
{
    buttonPlatter_ = color;
    themeDidChange();
}

std::vector<HighlightEffectButton*> PlayerEmptyStateView::actionButtons() const
{
    std::vector<HighlightEffectButton*> buttons;
    // Read from the layout, so buttons taken out and waiting for deletion are not reported.
    for (int i = 0; i < actionStack_->count(); ++i)
        if (auto* button = qobject_cast<HighlightEffectButton*>(actionStack_->itemAt(i)->widget()))
            buttons.push_back(button);
    return buttons;
}

bool PlayerEmptyStateView::stacksActionsVertically() const
{
    return actionStack_->direction() == QBoxLayout::TopToBottom;
}

void PlayerEmptyStateView::rebuildActionButtons()
{
    // takeAt() passes ownership of the item to the caller, hence the delete below. The widget
    // itself goes later, because a rebuild may be started by the click of one of these very
    // buttons.
    while (QLayoutItem* item = actionStack_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Two actions share a row; three or more are stacked.
    actionStack_->setDirection(actions_.size() > 2 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const bool desktop = DeviceTraits::current().isDesktop;
    for (const Action& action : actions_) {
        auto* button = new HighlightEffectButton(actionHost_);
        button->setText(action.title);
        button->setCornerRadius(desktop ? 12.0 : 16.0);
        button->setFixedHeight(desktop ? 36 : 44);
        button->setFont(TypeStyles::secondaryRegular13().font());
        button->highlightedAlpha = 0.6;
        // The handler owns a copy, so an action that calls setActions() does not lose the function
        // it is running in. An empty action makes the click do nothing.
        auto run = action.action;
        QObject::connect(button, &QPushButton::clicked, button, [run] {
            if (run)
                run();
        });
        actionStack_->addWidget(button);
    }
    // The new buttons have no theme colours until this call.
    themeDidChange();
}

void PlayerEmptyStateView::applyFonts()
{
    titleLabel_->setFont(TypeStyles::semibold22().font());
    bodyLabel_->setFont(TypeStyles::regular13b().font());
    for (auto* button : actionButtons())
        button->setFont(TypeStyles::secondaryRegular13().font());
}

void PlayerEmptyStateView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationFontChange)
        applyFonts();
}

void PlayerEmptyStateView::themeDidChange()
{
    const Theme theme = effectiveTheme();
    // Drawn in the theme's colour for the screen's pixel ratio, so a theme change needs a new
    // pixmap.
    if (!icon_.isEmpty())
        iconView_->setPixmap(ModuleImages::pixmap(icon_, QSizeF(48, 48), devicePixelRatioF(), theme.colors.text.tertiary));
    for (QLabel* label : {titleLabel_, bodyLabel_}) {
        // Starting from the label's own palette changes the text colour and leaves the other roles
        // alone.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.colors.text.secondary);
        label->setPalette(palette);
    }
    QColor platter = Theme::tintColor();
    // Without a platter colour of their own, buttons get the tint at 5 percent opacity behind a
    // title in the full tint.
    platter.setAlphaF(0.05f);
    for (auto* button : actionButtons()) {
        button->setBackgroundColor(buttonPlatter_.value_or(platter));
        button->setTitleColor(Theme::tintColor());
    }
}

} // namespace Tolva
