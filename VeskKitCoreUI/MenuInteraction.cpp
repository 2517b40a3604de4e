/*
 * Shows a context menu on a widget, built afresh from the fetcher for each request. A context-menu
 * request, or a button click when that is switched on, leads to openMenu, which closes the earlier
 * menu, has makeMenu build the new one and pops it up. A preview widget placed in the menu reports
 * its mouse release through eventFilter, which closes the menu and then runs the commit handler.
 */
#include "VeskKitCoreUI/MenuInteraction.h"

#include "VeskKitCoreUI/MenuConversion.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMenu>
#include <QWidgetAction>

namespace VeskKitCore {

namespace {
constexpr const char* previewProperty = "menuInteractionPreview";
}

MenuInteraction::MenuInteraction(QWidget* view, MenuFetcher fetcher) : QObject(view), view_(view)
{
    menuFetcher = std::move(fetcher);
    if (!view)
        return;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { openMenu(view_->mapToGlobal(position)); });
}

QWidget* MenuInteraction::view() const
{
    return view_;
}

void MenuInteraction::setShowsMenuAsPrimaryAction(bool shows)
{
    showsMenuAsPrimaryAction_ = shows;
    // Dropping the old connection first keeps a repeated call with true from opening the menu
    // twice per click.
    disconnect(primaryActionConnection_);
    auto* button = qobject_cast<QAbstractButton*>(view_.data());
    if (shows && button)
        primaryActionConnection_ = connect(button, &QAbstractButton::clicked, this,
                                           [this] { openMenu(view_->mapToGlobal(QPoint(0, view_->height()))); });
}

QMenu* MenuInteraction::makeMenu()
{
    if (!menuFetcher)
        return nullptr;
    const std::shared_ptr<Menu> fetched = menuFetcher(*this);
    if (!fetched)
        return nullptr;
    QMenu* menu = uiMenu(*fetched, view_);
    QWidget* preview = previewProvider ? previewProvider(*this) : nullptr;
    if (preview) {
        auto* previewAction = new QWidgetAction(menu);
        previewAction->setDefaultWidget(preview);
        preview->setProperty(previewProperty, true);
        preview->installEventFilter(this);
        // value(0) gives null for an empty menu, and inserting before null appends, so the preview
        // and then the separator come out in this order either way.
        QAction* first = menu->actions().value(0);
        menu->insertAction(first, previewAction);
        menu->insertSeparator(first);
    }
    return menu;
}

QMenu* MenuInteraction::openMenu(const QPoint& globalPosition)
{
    if (current_)
        current_->close();
    QMenu* menu = makeMenu();
    if (!menu)
        return nullptr;
    // The menu deletes itself after closing, and the QPointer current_ then turns null by itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    current_ = menu;
    menu->popup(globalPosition);
    return menu;
}

QMenu* MenuInteraction::currentMenu() const
{
    return current_;
}

void MenuInteraction::commitPreview()
{
    if (commitHandler)
        commitHandler(*this);
}

bool MenuInteraction::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched->property(previewProperty).toBool()) {
        if (current_)
            current_->close();
        commitPreview();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace VeskKitCore
