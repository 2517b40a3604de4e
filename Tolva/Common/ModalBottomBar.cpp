/*
 * Turns a list of titled actions into a centred row of equally wide buttons. setActions stores the
 * list and rebuilds all the buttons; their widths follow the content view, whose resize events
 * reach this class through an event filter.
 */
#include "Tolva/Common/ModalBottomBar.h"

#include "TolvaUI/Controls/HighlightEffectButton.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "VeskKit/Device/Device.h"
#include "VeskKit/Views/ButtonActions.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

namespace Tolva {

TolvaModalBottomBarView::TolvaModalBottomBarView(QWidget* parent) : NibLoadingView(parent)
{
    stackView_ = new QHBoxLayout(view());
    stackView_->setContentsMargins(0, 10, 0, 10);
    stackView_->setSpacing(10);
    stackView_->setAlignment(Qt::AlignCenter);
    // The widths depend on view(), not on this widget, so its own resizes have to be watched.
    view()->installEventFilter(this);
}

QList<HighlightEffectButton*> TolvaModalBottomBarView::buttons() const
{
    QList<HighlightEffectButton*> list;
    for (int i = 0; i < stackView_->count(); ++i)
        if (auto* button = qobject_cast<HighlightEffectButton*>(stackView_->itemAt(i)->widget()))
            list << button;
    return list;
}

void TolvaModalBottomBarView::setActions(std::vector<TolvaModalBottomBarAction> actions)
{
    actions_ = std::move(actions);
    reloadButtons();
}

void TolvaModalBottomBarView::reloadButtons()
{
    // Taking an item out of a layout hands it to the caller and leaves its widget alive, so both
    // must be deleted or old buttons would stay on screen.
    while (QLayoutItem* item = stackView_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    for (const TolvaModalBottomBarAction& action : actions_) {
        auto* button = new HighlightEffectButton(view());
        button->setText(action.localizedTitle);
        button->setFont(TypeStyles::medium15().font());
        button->setTitleColor(Qt::white);
        button->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 0.2f));
        button->highlightedBackgroundColor = QColor::fromRgbF(1, 1, 1, 0.42f);
        button->setCornerRadius(VeskKit::Device::isMac() ? 16.0 : 20.0);
        button->setFixedHeight(buttonHeight);
        // Copied into the closure, so a click never reads actions_, which a later setActions
        // replaces.
        const std::function<void()> run = action.action;
        VeskKit::setTapAction(button, [run](QAbstractButton&) {
            if (run)
                run();
        });
        stackView_->addWidget(button);
    }
    updateButtonWidths();
}

void TolvaModalBottomBarView::updateButtonWidths()
{
    // At a width of 320 each button gets 150, so two and the 10 between them take 310 and fit. The
    // lower bound stops a very narrow view from giving a negative width.
    const int width = std::max(0, view()->width() / 2 - 10);
    for (HighlightEffectButton* button : buttons())
        button->setFixedWidth(width);
}

bool TolvaModalBottomBarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::Resize)
        updateButtonWidths();
    return NibLoadingView::eventFilter(watched, event);
}

QSize TolvaModalBottomBarView::sizeHint() const
{
    // The height is one button plus the layout's margins of 10 above and below.
    return {320, buttonHeight + 20};
}

} // namespace Tolva
