/*
 * Builds Qt menus and actions from the menu model. uiMenu() and fillMenu() both hand the children
 * to addChildren(), which makes an action for each item and calls uiMenu() again for each ordinary
 * submenu. Later changes to the model's titles or attributes do not reach a menu already built; it
 * has to be filled again.
 */
#include "VeskKitCoreUI/MenuConversion.h"

#include <QAction>
#include <QMenu>

namespace VeskKitCore {

namespace {

void setSubtitle(QAction* action, const std::optional<QString>& subtitle)
{
    // Without a subtitle the action keeps Qt's default tool tip, which is derived from its text.
    if (!subtitle)
        return;
    action->setToolTip(*subtitle);
    action->setStatusTip(*subtitle);
}

void addChildren(QMenu* target, const Menu::Children& children)
{
    for (const auto& child : children) {
        if (const auto item = std::dynamic_pointer_cast<MenuItem>(child)) {
            target->addAction(uiAction(item, target));
        } else if (const auto submenu = std::dynamic_pointer_cast<Menu>(child)) {
            if (!submenu->hasAttribute(MenuElement::Attribute::displayInline)) {
                // addMenu() takes no ownership, so the submenu is parented to the target, where
                // fillMenu() finds it for deletion.
                target->addMenu(uiMenu(*submenu, target));
                continue;
            }
            // Empty separators at either end or side by side collapse when the menu is shown.
            if (submenu->title.isEmpty())
                target->addSeparator();
            else
                target->addSection(submenu->image, submenu->title);
            // Recurses into the same target: A, an inline "X" holding B and C, then D gives A,
            // section X, B, C, separator, D.
            addChildren(target, submenu->children);
            target->addSeparator();
        }
    }
}

} // namespace

QAction* uiAction(const std::shared_ptr<MenuItem>& item, QObject* parent)
{
    auto* action = new QAction(item->image, item->title, parent);
    setSubtitle(action, item->subtitle);
    for (const auto attribute : item->attributes) {
        switch (attribute) {
        case MenuElement::Attribute::destructive:
            action->setProperty(destructiveActionProperty, true);
            break;
        case MenuElement::Attribute::disabled:
            action->setEnabled(false);
            break;
        case MenuElement::Attribute::hidden:
            action->setVisible(false);
            break;
        case MenuElement::Attribute::displayInline:
            break;
        }
    }
    // Items that are not selected stay uncheckable and so show no empty check box.
    if (item->isSelected) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    QObject::connect(action, &QAction::triggered, action, [item] {
        // Read when the item is chosen, so a handler assigned after the build still runs and an
        // empty one is skipped.
        if (item->action)
            item->action(*item);
    });
    return action;
}

QMenu* uiMenu(const Menu& menu, QWidget* parent)
{
    auto* result = new QMenu(menu.title, parent);
    result->setIcon(menu.image);
    // QMenu does not show its actions' tool tips by default, so subtitles would not appear on
    // hover.
    result->setToolTipsVisible(true);
    setSubtitle(result->menuAction(), menu.subtitle);
    addChildren(result, menu.children);
    return result;
}

void fillMenu(QMenu* target, const Menu& menu)
{
    // The actions (deleted by clear) and submenus made for the previous opening go with it.
    target->clear();
    // clear() leaves submenus alive because each owns its own menu action. Only direct children
    // are listed: deleting one deletes the menus nested in it, and a recursive list would then
    // hold dangling pointers.
    for (QMenu* submenu : target->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete submenu;
    target->setToolTipsVisible(true);
    addChildren(target, menu.children);
}

} // namespace VeskKitCore
