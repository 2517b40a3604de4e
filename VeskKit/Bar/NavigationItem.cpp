/*
 * Builds bar buttons and keeps, for each screen, the item that a bar reads its title and buttons
 * from. The item is a child of the screen found again by its object name, so no separate table is
 * needed. The setters replace a whole value and emit changed() even if it is equal; editing a
 * button item in place emits nothing.
 */
#include "VeskKit/Bar/NavigationItem.h"

namespace VeskKit {

namespace {
const QString objectNameOfItem = QStringLiteral("veskKitNavigationItem");
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(QString title, std::function<void()> action, Style style)
{
    auto item = std::make_shared<BarButtonItem>();
    item->title = std::move(title);
    item->action = std::move(action);
    item->style = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withIcon(QIcon icon, QString accessibleName, std::function<void()> action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->icon = std::move(icon);
    item->action = std::move(action);
    item->accessibleName = std::move(accessibleName);
    return item;
}

NavigationItem::NavigationItem(QWidget* screen) : QObject(screen), screen_(screen)
{
    setObjectName(objectNameOfItem);
    if (screen)
        connect(screen, &QWidget::windowTitleChanged, this, [this] {
            // While the item has its own title, the window title does not affect what title()
            // returns, so no change is announced.
            if (!title_)
                emit changed();
        });
}

QString NavigationItem::title() const
{
    if (title_)
        return *title_;
    return screen_ ? screen_->windowTitle() : QString();
}

void NavigationItem::setTitle(std::optional<QString> title)
{
    // None goes back to following the window title, whereas an empty string counts as set and
    // gives an empty title.
    title_ = std::move(title);
    emit changed();
}

void NavigationItem::setLeftBarButtonItems(BarButtonItems items)
{
    left_ = std::move(items);
    emit changed();
}

void NavigationItem::setRightBarButtonItems(BarButtonItems items)
{
    right_ = std::move(items);
    emit changed();
}

NavigationItem* navigationItem(QWidget* screen)
{
    if (!screen)
        return nullptr;
    // Only direct children are searched, so the item of a screen nested inside this one is not
    // taken for its own.
    if (auto* item = screen->findChild<NavigationItem*>(objectNameOfItem, Qt::FindDirectChildrenOnly))
        return item;
    return new NavigationItem(screen);
}

} // namespace VeskKit
